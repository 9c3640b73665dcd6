#include "hyper_linker.h"

#include <string>

namespace tollimer {

namespace {
constexpr wchar_t kClassName[] = L"TollimerHyperLinker";
}  // namespace

bool HyperLinker::Create(const CreationArgs& args) {
  WNDCLASSEXW windowClass{};
  windowClass.style = CS_DBLCLKS;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_HAND);
  windowClass.lpszClassName = kClassName;
  return RegisterOwnClass(windowClass) && CreateOwn(kClassName, args);
}

void HyperLinker::Paint(HDC dc, const RECT& area) {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  const std::wstring caption = WindowText(hwnd());
  RECT client;
  GetClientRect(hwnd(), &client);
  HGDIOBJ previousFont = SelectObject(dc, DefaultGuiFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, settings_.normalColour);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &client,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
  SelectObject(dc, previousFont);
}

LRESULT HyperLinker::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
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
