// The Add button's handler in the real window, with the fake browser control
// in the browser box: the message for an empty edit box, and the address
// handed to the control otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_browser.h"
#include "lookup.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

using Log = std::vector<std::string>;

class AddButtonTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(form_.hwnd(), nullptr);
    embedded_ = fake_.log.size();
  }
  Log Navigations() const { return Log(fake_.log.begin() + static_cast<long>(embedded_), fake_.log.end()); }
  void Click() {
    SendMessageW(form_.按钮1().hwnd(), BM_CLICK, 0, 0);
    fixture_.Pump(50ms);
  }

  FakeBrowserClass fake_;
  FormFixture fixture_{WithoutLookup(), &kFakeBrowser};
  MainWindow& form_ = fixture_.form();
  std::size_t embedded_ = 0;
};

// The browser control may take the keyboard focus when it navigates; the
// hidden box must never keep it, and after Add the focus is where it was,
// whether the button or the edit box had it.
TEST_F(AddButtonTest, AfterTheHandOffTheFocusStaysWhereItWas) {
  SetWindowTextW(form_.编辑框1().hwnd(), L"12345");
  for (const FocusTaking taking : {FocusTaking::kDuringNavigate, FocusTaking::kAfterNavigate}) {
    fake_.focusTaking = taking;
    for (const HWND holder : {form_.按钮1().hwnd(), form_.编辑框1().hwnd()}) {
      SCOPED_TRACE(testing::Message() << "taken " << (taking == FocusTaking::kDuringNavigate ? "during" : "after")
                                      << " Navigate, focus on " << (holder == form_.按钮1().hwnd() ? "button" : "edit"));
      SetFocus(holder);
      fixture_.Pump(20ms);
      const std::size_t before = fake_.log.size();
      // A click of the button as the form hears of it, without moving the focus.
      PostMessageW(form_.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form_.按钮1().hwnd()), BN_CLICKED),
                   reinterpret_cast<LPARAM>(form_.按钮1().hwnd()));
      fixture_.Pump(150ms);
      ASSERT_EQ(fake_.log.size(), before + 1) << "one navigation";
      EXPECT_EQ(GetFocus(), holder);
    }
  }
}

// Only the two controls that can hold the focus count as the one to give it
// back to when the window is active again.
TEST_F(AddButtonTest, TheBrowserBoxIsNeverTheControlThatGetsTheFocusBack) {
  const HWND edit = form_.编辑框1().hwnd();
  const HWND other = CreateWindowExW(0, L"STATIC", L"other program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                     nullptr, nullptr, nullptr, nullptr);
  SetFocus(edit);
  fixture_.Pump(20ms);
  // The control takes the focus, and the window is left before the event
  // loop sees another message.
  SetFocus(fake_.controlWindow);
  ASSERT_EQ(GetFocus(), fake_.controlWindow);
  SetActiveWindow(other);
  ASSERT_TRUE(fixture_.PumpUntil([&] { return GetActiveWindow() == other; }));
  SetFocus(nullptr);
  // Activated, the window passes the focus on at once, before the event
  // loop runs again.
  SetActiveWindow(form_.hwnd());
  EXPECT_EQ(GetFocus(), edit);
  DestroyWindow(other);
}

TEST_F(AddButtonTest, StartingNavigatesNowhere) {
  fixture_.Pump(100ms);
  EXPECT_EQ(Navigations(), Log{});
}

TEST_F(AddButtonTest, SpaceWithAnEmptyBoxShowsTheMessageAndNavigatesNowhere) {
  ASSERT_EQ(GetFocus(), form_.按钮1().hwnd());
  const MessageBoxSeen seen = WatchMessageBox(form_.hwnd(), [&] {
    PressKey(VK_SPACE);
    fixture_.Pump(500ms);
  });
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.text, L"请输入QQ！");
  EXPECT_EQ(seen.caption, L"信息：");
  EXPECT_TRUE(seen.onlyOkButton);
  EXPECT_FALSE(seen.icon);
  EXPECT_EQ(seen.owner, nullptr);
  EXPECT_FALSE(seen.topmost);
  EXPECT_FALSE(seen.formEnabled) << "task-modal: the window takes no input while the box is up";
  EXPECT_TRUE(IsWindowEnabled(form_.hwnd()));
  EXPECT_EQ(Navigations(), Log{});

  // The button can be pressed again at once.
  const MessageBoxSeen again = WatchMessageBox(form_.hwnd(), [&] { Click(); });
  EXPECT_TRUE(again.shown);
}

BOOL CALLBACK FindMessageBox(HWND window, LPARAM found) {
  wchar_t className[16] = {};
  GetClassNameW(window, className, 16);
  if (!IsWindowVisible(window) || std::wstring(className) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

// Closes each message box of this thread as a user does, with Enter, and
// counts them.
thread_local int g_boxesClosedWithEnter = 0;
void CALLBACK CloseWithEnter(HWND, UINT, UINT_PTR, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindMessageBox, reinterpret_cast<LPARAM>(&box));
  // Once per box: the timer runs on while the box takes the key.
  static thread_local HWND closing = nullptr;
  if (!box || box == closing) return;
  closing = box;
  ++g_boxesClosedWithEnter;
  PressKey(VK_RETURN);
}

// The box has no owner, and the window is still disabled as it goes: Windows
// activates the next window that can take it, here another program's, and
// the window must come back to the foreground by itself, so that the keys
// that follow are its own.
TEST_F(AddButtonTest, AfterTheMessageTheWindowIsInFrontAndTheKeyboardPressesTheButtonAgain) {
  const OtherProgramWindow other({0, 0, 160, 100});
  ASSERT_NE(other.hwnd(), nullptr);
  // The tool in front of it, as a click into the tool puts it on Windows
  // (Wine without a window manager leaves the order of windows as it was).
  ClickAt(OnScreen(form_.hwnd(), 20, 150));
  ASSERT_TRUE(fixture_.PumpUntil([&] { return GetForegroundWindow() == form_.hwnd(); }));
  SetWindowPos(form_.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_EQ(GetFocus(), form_.按钮1().hwnd());
  // Space, Enter on the message, Space: a second message, with no click
  // between to give the window back the keyboard.
  g_boxesClosedWithEnter = 0;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseWithEnter);
  for (int boxes = 1; boxes <= 2; ++boxes) {
    SCOPED_TRACE(boxes);
    PressKey(VK_SPACE);
    EXPECT_TRUE(fixture_.PumpUntil([&] { return g_boxesClosedWithEnter == boxes; }, 3s));
    fixture_.Pump(200ms);  // the box is gone and the handler has returned
    // The foreground, not the active window: GetActiveWindow answers for
    // this thread alone, also while another program is in front.
    EXPECT_EQ(GetForegroundWindow(), form_.hwnd());
    EXPECT_EQ(GetFocus(), form_.按钮1().hwnd());
  }
  KillTimer(nullptr, timer);
  EXPECT_EQ(g_boxesClosedWithEnter, 2);
  EXPECT_EQ(Navigations(), Log{});
}

TEST_F(AddButtonTest, HandsTheContactAddressOfTheTextAsItStands) {
  const struct {
    const char* name;
    const wchar_t* typed;
  } cases[] = {
      {"number", L"12345"},
      {"one blank", L" "},
      {"letters and signs", L"ab&c#d"},
      {"Chinese characters", L"张三"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::size_t before = fake_.log.size();
    SetWindowTextW(form_.编辑框1().hwnd(), row.typed);
    const MessageBoxSeen seen = WatchMessageBox(form_.hwnd(), [&] { Click(); });
    EXPECT_FALSE(seen.shown);
    const Text address = ContactAddress(form_.编辑框1().Content());
    EXPECT_EQ(Log(fake_.log.begin() + static_cast<long>(before), fake_.log.end()),
              Log{NavigateLine(FromAnsi(std::string(address.view())))});
  }
  EXPECT_FALSE(IsWindowVisible(form_.超文本浏览框1().hwnd()));
}

TEST_F(AddButtonTest, EachPressNavigatesAgain) {
  SetWindowTextW(form_.编辑框1().hwnd(), L"12345");
  Click();
  Click();
  const std::string line = NavigateLine(FromAnsi(std::string(ContactAddress("12345").view())));
  EXPECT_EQ(Navigations(), (Log{line, line}));
}

}  // namespace
}  // namespace tollimer::test
