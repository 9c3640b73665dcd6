#include "pic_box.h"

namespace tollimer {

namespace {
constexpr wchar_t kClassName[] = L"TollimerPicBox";
}  // namespace

bool PicBox::Create(const CreationArgs& args) {
  WNDCLASSEXW windowClass{};
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  return RegisterOwnClass(windowClass) && CreateOwn(kClassName, args);
}

void PicBox::Paint(HDC dc, const RECT& area) { FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE)); }

LRESULT PicBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // Paint fills the whole box
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd(), &paint);
      Paint(dc, paint.rcPaint);
      EndPaint(hwnd(), &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      GetClientRect(hwnd(), &client);
      Paint(reinterpret_cast<HDC>(wParam), client);
      return 0;
    }
  }
  return Default(message, wParam, lParam);
}

}  // namespace tollimer
