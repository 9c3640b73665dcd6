#include "message_box.h"

namespace tollimer {

namespace {

// The window to enable as the box goes, for the hook below; one box at a
// time per thread.
thread_local HWND t_windowBehindTheBox = nullptr;

// The message box is a dialog box of this thread's without a parent.
bool IsTheBox(HWND window) {
  wchar_t className[8] = {};
  return !GetParent(window) && GetClassNameW(window, className, 8) && lstrcmpW(className, L"#32770") == 0;
}

// A task-modal box without owner leaves the thread's windows disabled until
// it has gone, so as it goes the system activates the next window that can
// take the activation: another program's. SetForegroundWindow afterwards
// brings the window back on Windows, but the other program's thread still
// carries out that activation later under Wine, which then leaves the
// desktop in front. So the window is enabled the moment the box is hidden,
// as the dialog manager enables a box's owner: the system then gives the
// activation back to it within this thread.
LRESULT CALLBACK EnableAsTheBoxGoes(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGING &&
      (reinterpret_cast<const WINDOWPOS*>(message->lParam)->flags & SWP_HIDEWINDOW) && IsTheBox(message->hwnd)) {
    EnableWindow(t_windowBehindTheBox, TRUE);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class ThreadHook {
 public:
  ThreadHook(int type, HOOKPROC procedure)
      : hook_(SetWindowsHookExW(type, procedure, nullptr, GetCurrentThreadId())) {}
  ~ThreadHook() {
    if (hook_) UnhookWindowsHookEx(hook_);
  }
  ThreadHook(const ThreadHook&) = delete;
  ThreadHook& operator=(const ThreadHook&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace

void ShowTaskModalMessage(HWND window, const wchar_t* text, const wchar_t* caption) {
  t_windowBehindTheBox = window;
  {
    const ThreadHook hook(WH_CALLWNDPROC, EnableAsTheBoxGoes);
    MessageBoxW(nullptr, text, caption, MB_OK | MB_TASKMODAL);
  }
  t_windowBehindTheBox = nullptr;
  // Should the system have activated another program's window all the same,
  // this process may take the foreground back: it took the input that closed
  // the box. Activated, the window gives the focus back where it was.
  if (GetForegroundWindow() != window) SetForegroundWindow(window);
}

}  // namespace tollimer
