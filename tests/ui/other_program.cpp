// Another program's window, for the cases that need one on the screen beside
// the window under test: the window that Windows activates when the tool's
// message box closes, the window that the mouse moves onto when it leaves a
// link box.
//   other_program.exe LEFT TOP WIDTH HEIGHT
// Shows one top-level window at that place of the screen without taking the
// activation, and ends when the window is closed, or after a minute in any
// case, so that a test that ends abruptly leaves nothing running for long.
#include <windows.h>

#include <cwchar>

namespace {

constexpr wchar_t kClassName[] = L"TollimerOtherProgram";
constexpr UINT kLifetimeMs = 60000;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 2;
  int place[4];
  for (int i = 0; i < 4; ++i) place[i] = static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10));

  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassExW(&windowClass)) return 1;
  const HWND window = CreateWindowExW(0, kClassName, L"Tollimer tests: another program", WS_OVERLAPPEDWINDOW,
                                      place[0], place[1], place[2], place[3], nullptr, nullptr,
                                      windowClass.hInstance, nullptr);
  if (!window) return 1;
  SetTimer(window, 1, kLifetimeMs, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
