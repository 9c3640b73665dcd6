// The one window base of the user interface. A Window owns its HWND: the
// HWND lives no longer than the object, and the object learns when the system
// destroys the HWND first (with its parent), so nothing is destroyed twice.
//
// Windows of our own classes bind `this` at WM_NCCREATE (from the creation
// parameter) and forward every message to HandleMessage. Standard controls of
// the system (EDIT, BUTTON) are bound right after creation through a
// comctl32 subclass, so the control's own procedure stays underneath.
#pragma once

#include <windows.h>

#include <string>

namespace tollimer {

// Where and how a window is created; the form's table of controls is a list
// of these.
struct CreationArgs {
  HWND parent = nullptr;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  const wchar_t* text = L"";
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
};

// The base's destructor destroys a window that is still there, but by then
// the derived part is gone and its HandleMessage no longer runs: a class that
// must see its own WM_DESTROY destroys the window (or does its teardown) in
// its own destructor, as MainWindow and HtmlViewer do.
class Window {
 public:
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  HWND hwnd() const { return hwnd_; }

 protected:
  Window() = default;

  // Registers a class of ours once per process; lpfnWndProc and hInstance
  // are filled in here.
  static bool RegisterOwnClass(WNDCLASSEXW windowClass);
  // Creates a window of a class registered with RegisterOwnClass.
  bool CreateOwn(const wchar_t* className, const CreationArgs& args);
  // Creates a standard control of the system and subclasses it.
  bool CreateSystemControl(const wchar_t* className, const CreationArgs& args);

  // Every message of the window; what a control does not handle goes to
  // Default.
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

  // Self-drawn windows paint through one function, paint(dc, area,
  // withBackground): for WM_PAINT the area to repaint, for WM_PRINTCLIENT
  // the whole client area, so that a test can render them into a memory DC.
  // withBackground says whether what lies under a window without a
  // background of its own is wanted too: always for WM_PAINT, for
  // WM_PRINTCLIENT when the caller asks to have the background erased
  // (PRF_ERASEBKGND). The caller's device context is left as it was found,
  // whatever the paint selects or sets in it. True when the message was one
  // of the two.
  template <class PaintFunction>
  bool RoutePaint(UINT message, WPARAM wParam, LPARAM lParam, PaintFunction paint) {
    if (message == WM_PAINT) {
      PAINTSTRUCT paintStruct;
      const HDC dc = BeginPaint(hwnd_, &paintStruct);
      paint(dc, paintStruct.rcPaint, true);
      EndPaint(hwnd_, &paintStruct);
      return true;
    }
    if (message == WM_PRINTCLIENT) {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      RECT client;
      GetClientRect(hwnd_, &client);
      const int saved = SaveDC(dc);
      paint(dc, client, (lParam & PRF_ERASEBKGND) != 0);
      RestoreDC(dc, saved);
      return true;
    }
    return false;
  }

 private:
  static LRESULT CALLBACK OwnClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                       DWORD_PTR self);

  HWND hwnd_ = nullptr;
  bool subclassed_ = false;
};

// The font that every control of the tool uses.
HFONT DefaultGuiFont();

// The window text of a window, as the wide-character API gives it.
std::wstring WindowText(HWND window);

}  // namespace tollimer
