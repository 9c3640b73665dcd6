// The program itself, run as a child process: where it opens, how it ends,
// and its exit codes; and a build of it whose browser control cannot be
// created, for the failed start.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "http_read_file.h"
#include "program.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

class ChildProcess {
 public:
  explicit ChildProcess(const std::wstring& program) {
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                              &startup, &process_) != FALSE;
  }
  ~ChildProcess() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }
  // The exit code, or STILL_ACTIVE when the process has not ended in time.
  DWORD WaitForExit(DWORD milliseconds = 20000) const {
    WaitForSingleObject(process_.hProcess, milliseconds);
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

struct WindowSearch {
  DWORD process;
  std::vector<HWND> found;
};

// A named CALLBACK function: on i686 a lambda converts only to a cdecl
// pointer, not to the stdcall WNDENUMPROC.
BOOL CALLBACK NoteVisibleWindowOf(HWND window, LPARAM searchPointer) {
  auto* search = reinterpret_cast<WindowSearch*>(searchPointer);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

// The visible top-level windows of a process.
std::vector<HWND> VisibleWindowsOf(DWORD process) {
  WindowSearch search{process, {}};
  EnumWindows(NoteVisibleWindowOf, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Waits for the first visible window of the class; every other visible
// window of the process seen meanwhile goes into others.
HWND WaitForWindow(const ChildProcess& child, const wchar_t* className, std::vector<std::wstring>* others = nullptr) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    for (HWND window : VisibleWindowsOf(child.id())) {
      if (ClassOf(window) == className) return window;
      if (others) others->push_back(ClassOf(window) + L" " + WindowText(window));
    }
    Sleep(5);
  }
  return nullptr;
}

TEST(ProgramTest, OpensCentredAndEndsWithExitCodeZeroWhenClosed) {
  const struct {
    const char* how;
    bool escape;
  } ways[] = {{"Esc", true}, {"close button", false}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    ChildProcess program(BesideThisProgram(L"" TOLLIMER_EXE));
    ASSERT_TRUE(program.started());
    const HWND window = WaitForWindow(program, L"TollimerMainWindow");
    ASSERT_NE(window, nullptr);
    RECT outer;
    GetWindowRect(window, &outer);
    // Centred on the primary screen (322, 230 on a screen of 1024 x 768).
    EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 380) / 2);
    EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 308) / 2);
    EXPECT_EQ(outer.right - outer.left, 380);
    EXPECT_EQ(outer.bottom - outer.top, 308);

    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    const auto found = [&] {
      // The window takes the focus when shown and passes it on at once.
      return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus &&
             thread.hwndFocus != window;
    };
    ASSERT_TRUE(PumpUntil(nullptr, found));
    EXPECT_EQ(WindowText(thread.hwndFocus), L"添加") << "the button has the focus at start";
    if (way.escape) {
      PostMessageW(thread.hwndFocus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    } else {
      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    EXPECT_EQ(program.WaitForExit(), 0u);
  }
}

// WinINet must not be called from a global object's destructor at exit:
// the handle that the first fetch opens is closed before the program's main
// function returns.
void CALLBACK FetchThenClose(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // Nothing listens on port 1, but the internet handle opens all the same.
  HttpReadFile(Text("http://127.0.0.1:1/"));
  EXPECT_NE(SharedInternetHandle(), nullptr);
  PostMessageW(FindWindowW(L"TollimerMainWindow", nullptr), WM_CLOSE, 0, 0);
}

TEST(ProgramTest, TheInternetHandleIsClosedBeforeTheProgramReturns) {
  const FakeBrowserClass fake;
  SetTimer(nullptr, 0, 50, FetchThenClose);
  EXPECT_EQ(RunProgram(kFakeBrowser), 0);
  EXPECT_EQ(SharedInternetHandle(), nullptr);
}

TEST(ProgramTest, FailedStartShowsTheErrorBeforeAnyWindowAndEndsWithMinusOne) {
  ChildProcess program(BesideThisProgram(L"tollimer_without_browser.exe"));
  ASSERT_TRUE(program.started());
  std::vector<std::wstring> shownBefore;
  const HWND box = WaitForWindow(program, L"#32770", &shownBefore);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(shownBefore, std::vector<std::wstring>{});
  EXPECT_EQ(VisibleWindowsOf(program.id()), std::vector<HWND>{box});

  const MessageBoxSeen seen = ReadMessageBox(box, nullptr);
  EXPECT_EQ(seen.text, L"载入启动窗口失败。");
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_EQ(program.WaitForExit(200), static_cast<DWORD>(STILL_ACTIVE)) << "ended before the box was closed";
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  EXPECT_EQ(program.WaitForExit(), static_cast<DWORD>(-1));
}

}  // namespace
}  // namespace tollimer::test
