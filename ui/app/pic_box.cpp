#include "pic_box.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace tollimer {

namespace {

constexpr wchar_t kClassName[] = L"TollimerPicBox";
// Posted by the animation player's thread: another frame is due.
constexpr UINT kFrameDue = WM_USER + 1;

// The top-left width x height pixels of a frame, blended over the background
// colour, as the bits of a top-down 32-bit DIB. Only what the box shows is
// blended, however large the picture. Empty when memory is short.
std::vector<std::uint8_t> VisiblePixels(const picture::Picture& picture, std::size_t frame, int width, int height,
                                        COLORREF background) {
  const std::size_t rowBytes = std::size_t(width) * 4;
  const std::size_t pictureRowBytes = std::size_t(picture.width) * 4;
  picture::Picture part;
  part.width = width;
  part.height = height;
  part.frames.push_back({picture::PixelStorage(static_cast<std::uint8_t*>(std::malloc(rowBytes * height)))});
  std::uint8_t* partBits = part.frames.front().bgra.get();
  if (!partBits) return {};
  const std::uint8_t* frameBits = picture.frames[frame].bgra.get();
  for (int y = 0; y < height; ++y) std::memcpy(partBits + rowBytes * y, frameBits + pictureRowBytes * y, rowBytes);
  std::vector<std::uint8_t> pixels(rowBytes * height);
  picture::BlendOver(part, 0, background, pixels.data());
  return pixels;
}

}  // namespace

PicBox::~PicBox() { StopAnimation(); }

bool PicBox::Create(const CreationArgs& args) {
  WNDCLASSEXW windowClass{};
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  return RegisterOwnClass(windowClass) && CreateOwn(kClassName, args);
}

void PicBox::SetPicture(const Bytes& bytes) {
  // A copy of exactly these bytes: assigning into the old copy would keep
  // its storage, and one avatar of 16 MB would stay in memory for good.
  bytes_ = Bytes(bytes.begin(), bytes.end());
  StopAnimation();
  picture_ = {};
  frame_ = 0;
  // Empty, too short, unknown or damaged bytes leave the picture empty.
  picture::DecodePicture(bytes_.data(), bytes_.size(), picture_);
  if (picture_.animated() && hwnd()) {
    std::vector<std::uint32_t> delaysMs;
    for (const picture::Frame& frame : picture_.frames) delaysMs.push_back(frame.delayMs);
    const HWND box = hwnd();
    player_ = AnimationPlayer::Start(std::move(delaysMs), [box] { PostMessageW(box, kFrameDue, 0, 0); });
  }
  if (hwnd()) InvalidateRect(hwnd(), nullptr, FALSE);
}

void PicBox::StopAnimation() { player_.reset(); }

void PicBox::Paint(HDC dc, const RECT& area) {
  if (!picture_.empty()) {
    RECT client;
    GetClientRect(hwnd(), &client);
    const int width = std::min<int>(picture_.width, client.right);
    const int height = std::min<int>(picture_.height, client.bottom);
    // The button-face colour is read at each painting, so the box follows a
    // change of the system's colours.
    const std::vector<std::uint8_t> pixels =
        width > 0 && height > 0 ? VisiblePixels(picture_, frame_, width, height, GetSysColor(COLOR_BTNFACE))
                                : std::vector<std::uint8_t>();
    if (!pixels.empty()) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = width;
      info.bmiHeader.biHeight = -height;  // top-down rows
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      // The background goes around the picture, not under it, so that a new
      // frame of an animation does not flicker.
      ExcludeClipRect(dc, 0, 0, width, height);
    }
  }
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
}

LRESULT PicBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (RoutePaint(message, wParam, lParam, [this](HDC dc, const RECT& area, bool) { Paint(dc, area); })) return 0;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // Paint fills the whole box
    case kFrameDue:
      // A message of a player stopped since finds another player or none.
      if (player_) {
        frame_ = player_->TakeFrame();
        InvalidateRect(hwnd(), nullptr, FALSE);
      }
      return 0;
    case WM_DESTROY:
      // The parent may destroy the box before the object goes.
      StopAnimation();
      break;
  }
  return Default(message, wParam, lParam);
}

}  // namespace tollimer
