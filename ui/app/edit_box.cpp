#include "edit_box.h"

#include <string>

namespace tollimer {

namespace {
HBRUSH Background() { return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)); }
}  // namespace

bool EditBox::Create(const CreationArgs& args) {
  if (!CreateSystemControl(L"EDIT", args)) return false;
  SendMessageW(hwnd(), EM_SETLIMITTEXT, 0, 0);  // 0: the system's maximum
  // Sets the font and, through WM_SETFONT below, the height of the text line.
  SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(DefaultGuiFont()), FALSE);
  return true;
}

Text EditBox::Content() const {
  // The ANSI length may count more bytes than the text has; the copy tells.
  const int capacity = GetWindowTextLengthA(hwnd()) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  const int copied = GetWindowTextA(hwnd(), buffer.data(), capacity);
  return Text(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

HBRUSH EditBox::Colours(HDC dc) const {
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkColor(dc, RGB(255, 255, 255));
  return Background();
}

LRESULT EditBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      const LRESULT result = Default(message, wParam, lParam);
      CentreTextLine(wParam ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : *reinterpret_cast<RECT*>(lParam));
      return result;
    }
    case WM_NCPAINT: {
      const LRESULT result = Default(message, wParam, lParam);
      PaintBands();
      return result;
    }
    case WM_SETFONT: {
      const LRESULT result = Default(message, wParam, lParam);
      // The line height follows the font: let the frame be measured again.
      SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return result;
    }
  }
  return Default(message, wParam, lParam);
}

int EditBox::LineHeight() const {
  HDC dc = GetDC(hwnd());
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd(), WM_GETFONT, 0, 0)));
  SIZE letter{};
  GetTextExtentPoint32W(dc, L"W", 1, &letter);
  SelectObject(dc, previous);
  ReleaseDC(hwnd(), dc);
  return letter.cy;
}

void EditBox::CentreTextLine(RECT& client) const {
  const int inner = client.bottom - client.top;
  const int line = LineHeight();
  if (line <= 0 || line >= inner) return;
  client.top += (inner - line) / 2;
  client.bottom = client.top + line;
}

void EditBox::PaintBands() {
  // The inner area is what the sunken edge leaves of the window; the client
  // area is the text line inside it. Everything between is band.
  RECT window{};
  GetWindowRect(hwnd(), &window);
  RECT inner{0, 0, window.right - window.left, window.bottom - window.top};
  InflateRect(&inner, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  RECT client{};
  GetClientRect(hwnd(), &client);
  MapWindowPoints(hwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  OffsetRect(&client, -window.left, -window.top);

  HDC dc = GetWindowDC(hwnd());
  const RECT above{inner.left, inner.top, inner.right, client.top};
  const RECT below{inner.left, client.bottom, inner.right, inner.bottom};
  if (above.bottom > above.top) FillRect(dc, &above, Background());
  if (below.bottom > below.top) FillRect(dc, &below, Background());
  ReleaseDC(hwnd(), dc);
}

}  // namespace tollimer
