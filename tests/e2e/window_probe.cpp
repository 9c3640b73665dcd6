// Looks at the running program from outside, as another program on the same
// desktop would, and prints what it sees, one fact per line, for the
// end-to-end driver. Texts are printed as hex of their ANSI bytes, so that
// GBK reaches the driver unchanged.
//   window_probe.exe window        the main window, its client origin, focus and children
//   window_probe.exe window physical   the same in the screen's own pixels: the probe
//                                  declares itself DPI-aware, so where the system
//                                  enlarges the program's window, it sees it enlarged
//   window_probe.exe repaint       has the main window and its controls paint themselves again
//   window_probe.exe messagebox    the message box of the program, if one is up
//   window_probe.exe resources     GDI objects, handles and private bytes of the program
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "hex_text.h"
#include "process_list.h"

namespace {

using tollimer::testing::Hex;

// Asks the window itself: for a window of another process, GetWindowText
// gives the stored caption, never an edit box's content.
std::string TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::string text(length + 1, '\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           5000, &copied)) {
    return {};
  }
  text.resize(copied);
  return text;
}

// Blanks in class names ("Shell Embedding") become underscores, so that
// every printed field is one word.
std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  std::string word = name;
  for (char& c : word) c = c == ' ' ? '_' : c;
  return word;
}

HWND MainWindow() { return FindWindowW(L"TollimerMainWindow", nullptr); }

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  RECT rect;
  GetWindowRect(child, &rect);
  std::printf("child %ld %s %d %ld %ld %ld %ld %s\n", static_cast<long>(GetDlgCtrlID(child)), ClassOf(child).c_str(),
              IsWindowVisible(child) ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom, Hex(TextOf(child)).c_str());
  return TRUE;
}

int PrintWindowFacts() {
  const HWND window = MainWindow();
  if (!window) return 1;
  RECT outer;
  GetWindowRect(window, &outer);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT client;
  GetClientRect(window, &client);
  std::printf("window %ld %ld %ld %ld client %ld %ld size %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom,
              origin.x, origin.y, client.right, client.bottom);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus) {
    std::printf("focus %ld %s\n", static_cast<long>(GetDlgCtrlID(info.hwndFocus)), ClassOf(info.hwndFocus).c_str());
  } else {
    std::printf("focus 0 -\n");
  }
  std::printf("active %d\n", GetForegroundWindow() == window ? 1 : 0);
  EnumChildWindows(window, PrintChild, 0);
  return 0;
}

struct BoxSearch {
  DWORD process;
  HWND box;
};

BOOL CALLBACK FindBox(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<BoxSearch*>(parameter);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->process && IsWindowVisible(window) && ClassOf(window) == "#32770") {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK PrintStatic(HWND child, LPARAM) {
  if (ClassOf(child) == "Static" && (GetWindowLongPtrA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) {
    const std::string text = TextOf(child);
    if (!text.empty()) std::printf("text %s\n", Hex(text).c_str());
  }
  if (ClassOf(child) == "Button") std::printf("button %s\n", Hex(TextOf(child)).c_str());
  return TRUE;
}

int PrintMessageBox() {
  const HWND window = MainWindow();
  if (!window) return 1;
  BoxSearch search{0, nullptr};
  GetWindowThreadProcessId(window, &search.process);
  EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
  if (!search.box) {
    std::printf("none\n");
    return 0;
  }
  std::printf("caption %s\n", Hex(TextOf(search.box)).c_str());
  std::printf("owner %d\n", GetWindow(search.box, GW_OWNER) ? 1 : 0);
  std::printf("main-enabled %d\n", IsWindowEnabled(window) ? 1 : 0);
  EnumChildWindows(search.box, PrintStatic, 0);
  return 0;
}

int PrintResources() {
  const HWND window = MainWindow();
  if (!window) return 1;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  tollimer::testing::ProcessCounters counters;
  if (!tollimer::testing::ReadProcessCounters(processId, counters)) return 1;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  std::printf("gdi %lu\nhandles %lu\nthreads %lu\nprivate %llu\n",
              process ? GetGuiResources(process, GR_GDIOBJECTS) : 0, counters.handleTableSize, counters.threads,
              counters.privateBytes);
  if (process) CloseHandle(process);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "window") == 0 && std::strcmp(argv[2], "physical") == 0) {
    SetProcessDPIAware();
    return PrintWindowFacts();
  }
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "window") == 0) return PrintWindowFacts();
  if (std::strcmp(argv[1], "repaint") == 0) {
    const HWND window = MainWindow();
    return window && RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN)
               ? 0
               : 1;
  }
  if (std::strcmp(argv[1], "messagebox") == 0) return PrintMessageBox();
  if (std::strcmp(argv[1], "resources") == 0) return PrintResources();
  return 2;
}
