/*
 * Connects each HWND to its C++ object, so that messages reach the virtual HandleMessage by one of
 * two routes. OwnClassProc finds the object in the window's user data, while SubclassProc receives
 * it as the subclass's reference data. subclassed_ records the route, and Default uses it to
 * choose the next procedure. Both routes clear hwnd_ at WM_NCDESTROY, which tells the destructor
 * that nothing is left to destroy.
 */
#include "window.h"

#include <commctrl.h>

namespace tollimer {

namespace {
HINSTANCE ThisModule() { return GetModuleHandleW(nullptr); }
}  // namespace

Window::~Window() {
  if (hwnd_) DestroyWindow(hwnd_);
}

bool Window::RegisterOwnClass(WNDCLASSEXW windowClass) {
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = OwnClassProc;
  windowClass.hInstance = ThisModule();
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // Registering a name twice would fail, so a class that is already there counts as success and
  // keeps its first settings.
  if (GetClassInfoExW(windowClass.hInstance, windowClass.lpszClassName, &existing)) return true;
  return RegisterClassExW(&windowClass) != 0;
}

bool Window::CreateOwn(const wchar_t* className, const CreationArgs& args) {
  // OwnClassProc binds hwnd_ at WM_NCCREATE, before any other message of
  // ours is handled; CreateWindowExW fails when WM_CREATE reports failure.
  return CreateWindowExW(args.exStyle, className, args.text, args.style, args.left, args.top, args.width, args.height,
                         args.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)), ThisModule(),
                         this) != nullptr;
}

bool Window::CreateSystemControl(const wchar_t* className, const CreationArgs& args) {
  HWND control =
      CreateWindowExW(args.exStyle, className, args.text, args.style, args.left, args.top, args.width, args.height,
                      args.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)), ThisModule(), nullptr);
  if (!control) return false;
  if (!SetWindowSubclass(control, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this))) {
    // hwnd_ is not set yet, so the destructor would not find this control; it has to be destroyed
    // here.
    DestroyWindow(control);
    return false;
  }
  hwnd_ = control;
  subclassed_ = true;
  return true;
}

LRESULT Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) { return Default(message, wParam, lParam); }

LRESULT Window::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  // DefWindowProcW on a system control would bypass the control's own procedure, and with it its
  // editing or button behaviour.
  return subclassed_ ? DefSubclassProc(hwnd_, message, wParam, lParam) : DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Window::OwnClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO of a top-level window)
  // find no object yet.
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // hwnd_ stays valid during this call because Default passes it on; it is cleared only
    // afterwards.
    const LRESULT result = self->HandleMessage(message, wParam, lParam);
    self->hwnd_ = nullptr;
    return result;
  }
  return self->HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK Window::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR selfPointer) {
  auto* self = reinterpret_cast<Window*>(selfPointer);
  if (message == WM_NCDESTROY) {
    // On this route HandleMessage does not see WM_NCDESTROY. The call below uses the window
    // parameter because hwnd_ is already null.
    RemoveWindowSubclass(window, SubclassProc, 0);
    self->hwnd_ = nullptr;
    return DefSubclassProc(window, message, wParam, lParam);
  }
  return self->HandleMessage(message, wParam, lParam);
}

// A stock object belongs to the system, so callers need not delete it.
HFONT DefaultGuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

std::wstring WindowText(HWND window) {
  // The extra character is for the terminator: "abc" gets room for 4, 3 are copied, and the string
  // is cut to 3. A failed or empty read gives an empty string.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int copied = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return text;
}

}  // namespace tollimer
