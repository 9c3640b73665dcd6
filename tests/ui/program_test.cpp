// The program itself, run as a child process: where it opens, how it ends,
// and its exit codes; and a build of it whose browser control cannot be
// created, for the failed start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "fake_browser.h"
#include "http_read_file.h"
#include "program.h"
#include "ui_test_support.h"
#include "wininet_watch.h"

namespace tollimer::test {
namespace {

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
const tollimer::testing::WinInetWatch* g_handles = nullptr;
std::size_t g_closedWhileRunning = 0;

void CALLBACK FetchThenClose(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // Nothing listens on port 1, but the internet handle is used all the same.
  HttpReadFile(Text("http://127.0.0.1:1/"));
  g_closedWhileRunning = g_handles->closed.size();
  PostMessageW(FindWindowW(L"TollimerMainWindow", nullptr), WM_CLOSE, 0, 0);
}

TEST(ProgramTest, TheInternetHandleIsClosedBeforeTheProgramReturns) {
  const FakeBrowserClass fake;
  const tollimer::testing::WinInetWatch handles;
  ASSERT_TRUE(handles.ok());
  g_handles = &handles;
  SetTimer(nullptr, 0, 50, FetchThenClose);
  EXPECT_EQ(RunProgram(kFakeBrowser), 0);
  g_handles = nullptr;
  ASSERT_EQ(handles.connectedOn.size(), 1u);
  const HINTERNET internet = handles.connectedOn[0];
  ASSERT_NE(internet, nullptr);
  // Closed as the program ended, not by the fetch.
  const auto closed = std::find(handles.closed.begin(), handles.closed.end(), internet);
  ASSERT_NE(closed, handles.closed.end()) << "the internet handle is still open";
  EXPECT_GE(static_cast<std::size_t>(closed - handles.closed.begin()), g_closedWhileRunning);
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
