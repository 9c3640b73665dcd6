// Shows what a Wine that enlarges the windows of a program without DPI
// awareness (Wine 10 at a scaled display) leaves along the top and left
// edges of a child window that paints itself.
//
// A window (no DPI awareness declared, like the program) with one child
// window, both painting their whole client area in the button-face colour,
// built as the program builds its form: the child created hidden and shown
// without activation, then the window shown. Windows stretches the whole
// window each time it shows it, so the client area is one colour; read it
// from the screen:
//   scaled_repaint.exe                 (stays open for 30 s, or until closed)
//   import -window root shot.png       (on the display Wine draws on)
// It prints the child's place in its own pixels and in the screen's.
#include <windows.h>

#include <cstdio>

namespace {

constexpr int kChildLeft = 136, kChildTop = 80, kChildWidth = 96, kChildHeight = 88;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT fills it all
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (!GetParent(window)) PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A rectangle of a window in the screen's own pixels, where the system
// enlarges this program's windows (Windows 8.1 and later, Wine).
void PrintPlace(const char* name, HWND window) {
  RECT rect;
  GetWindowRect(window, &rect);
  std::printf("%s: %ld,%ld to %ld,%ld in this program's pixels", name, rect.left, rect.top, rect.right, rect.bottom);
  using ToPhysical = BOOL(WINAPI*)(HWND, POINT*);
  const auto toPhysical = reinterpret_cast<ToPhysical>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "LogicalToPhysicalPointForPerMonitorDPI")));
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  if (toPhysical && toPhysical(window, &corners[0]) && toPhysical(window, &corners[1])) {
    std::printf(", %ld,%ld to %ld,%ld in the screen's", corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  }
  std::printf("\n");
}

}  // namespace

int main() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = L"ScaledRepaint";
  RegisterClassW(&windowClass);
  const HWND window = CreateWindowExW(0, L"ScaledRepaint", L"ScaledRepaint", WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                                      100, 100, 380, 308, nullptr, nullptr, windowClass.hInstance, nullptr);
  const HWND child =
      window ? CreateWindowExW(0, L"ScaledRepaint", L"", WS_CHILD | WS_CLIPSIBLINGS, kChildLeft, kChildTop, kChildWidth,
                               kChildHeight, window, nullptr, windowClass.hInstance, nullptr)
             : nullptr;
  if (!child) return 1;
  ShowWindow(child, SW_SHOWNA);
  ShowWindow(window, SW_SHOW);
  SetTimer(window, 1, 30000, nullptr);

  const HDC screen = GetDC(nullptr);
  std::printf("this program is given %d DPI\n", GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  PrintPlace("the window", window);
  PrintPlace("the child", child);
  std::fflush(stdout);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
