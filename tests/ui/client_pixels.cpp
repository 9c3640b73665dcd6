#include "client_pixels.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace tollimer::test {

namespace {

struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};

// A memory DC with a top-down 32-bit DIB section of the client area's size
// selected into it.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_.reset(CreateCompatibleDC(nullptr));
    void* bits = nullptr;
    bitmap_.reset(CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    bits_ = static_cast<const std::uint8_t*>(bits);
    previous_ = SelectObject(dc_.get(), bitmap_.get());
  }
  ~Canvas() { SelectObject(dc_.get(), previous_); }

  HDC dc() const { return dc_.get(); }

  ClientPixels Read() const {
    GdiFlush();
    ClientPixels pixels;
    pixels.width = width_;
    pixels.height = height_;
    for (int i = 0; i < width_ * height_; ++i) {
      const std::uint8_t* bgrx = bits_ + std::size_t(i) * 4;
      pixels.colours.push_back(RGB(bgrx[2], bgrx[1], bgrx[0]));
    }
    return pixels;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> dc_;
  std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter> bitmap_;
  const std::uint8_t* bits_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

}  // namespace

int ClientPixels::Count(COLORREF colour) const {
  return static_cast<int>(std::count(colours.begin(), colours.end(), colour));
}

ClientPixels Drawn(int width, int height, COLORREF underneath, const std::function<void(HDC)>& draw) {
  Canvas canvas(width, height);
  const RECT all{0, 0, width, height};
  SetBkColor(canvas.dc(), underneath);
  ExtTextOutW(canvas.dc(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
  draw(canvas.dc());
  return canvas.Read();
}

ClientPixels PrintClient(HWND window, COLORREF underneath, UINT flags) {
  RECT client;
  GetClientRect(window, &client);
  return Drawn(client.right, client.bottom, underneath, [window, flags](HDC dc) {
    SendMessageW(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), flags);
  });
}

ClientPixels ScreenClient(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  Canvas canvas(client.right, client.bottom);
  const HDC screen = GetDC(window);
  BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
  ReleaseDC(window, screen);
  return canvas.Read();
}

ClientPixels ScreenAtClient(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  Canvas canvas(client.right, client.bottom);
  const HDC screen = GetDC(nullptr);
  BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return canvas.Read();
}

}  // namespace tollimer::test
