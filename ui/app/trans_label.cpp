#include "trans_label.h"

#include <string>

namespace tollimer {

namespace {
constexpr wchar_t kClassName[] = L"TollimerTransLabel";
}  // namespace

bool TransLabel::Create(const CreationArgs& args) {
  WNDCLASSEXW windowClass{};
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  return RegisterOwnClass(windowClass) && CreateOwn(kClassName, args);
}

void TransLabel::SetCaption(const Text& caption) {
  // Converted here, by the text's length: a nickname may end in the first
  // byte of a double-byte character. Windows converts the text of
  // SetWindowTextA by its length too, but documents nothing for a character
  // cut in two; Wine's conversion takes the terminator as its second byte
  // and reads on past the end of the text.
  std::wstring wide(caption.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      caption.empty() ? 0
                      : MultiByteToWideChar(CP_ACP, 0, caption.c_str(), static_cast<int>(caption.size()), wide.data(),
                                            static_cast<int>(wide.size()))));
  // The window text changes without a repaint of its own: a child without a
  // caption bar draws its text only in Paint.
  SetWindowTextW(hwnd(), wide.c_str());
  // The label has no background, so the old caption goes only when the
  // window paints what lies under it; RDW_ALLCHILDREN repaints the label and
  // the link box that overlaps it too, each over the fresh background.
  const HWND parent = GetParent(hwnd());
  RECT place;
  GetWindowRect(hwnd(), &place);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  RedrawWindow(parent, &place, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  InvalidateRect(hwnd(), nullptr, FALSE);
}

void TransLabel::Paint(HDC dc, bool withWhatLiesUnder) {
  // The label has no background of its own, but draws what lies under it
  // (the window's background, as the window erases it) before the text:
  // text drawn over itself again would blend its smoothed edges twice, and a
  // new caption paints the label more than once.
  if (withWhatLiesUnder) DrawWhatLiesUnder(dc);
  const std::wstring caption = WindowText(hwnd());
  if (caption.empty()) return;
  RECT client;
  GetClientRect(hwnd(), &client);
  SelectObject(dc, DefaultGuiFont());
  SetBkMode(dc, TRANSPARENT);
  // No DT_NOPREFIX: "&" underlines the character after it, "&&" shows one.
  SetTextColor(dc, textColour_);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &client,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
}

void TransLabel::DrawWhatLiesUnder(HDC dc) {
  const HWND parent = GetParent(hwnd());
  POINT place{0, 0};
  MapWindowPoints(hwnd(), parent, &place, 1);
  // The window erases in its own coordinates, within the clipping of dc.
  POINT origin;
  OffsetWindowOrgEx(dc, place.x, place.y, &origin);
  SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
}

LRESULT TransLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (RoutePaint(message, wParam, lParam, [this](HDC dc, const RECT&, bool withWhatLiesUnder) {
        Paint(dc, withWhatLiesUnder);
      })) {
    return 0;
  }
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // no background of its own
  }
  return Default(message, wParam, lParam);
}

}  // namespace tollimer
