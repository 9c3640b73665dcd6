// The Add button end to end: the real window with the system's WebBrowser
// control, and a recorder program registered for this user as the handler
// of tencent: addresses, standing in for the QQ client (whose own
// registration, when the machine has one, stays as it is). A hand-off that
// does not arrive says what stood on the screen instead: a prompt of the
// browser's, a box, or nothing (a refusal without a word).
#include <gtest/gtest.h>

#include <gtest/gtest-spi.h>

#include <memory>
#include <string>
#include <vector>

#include "classes_value.h"
#include "lookup.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteFileW(log_.c_str());
    const std::wstring command = L"\"" + StandIn(L"tencent_recorder.exe") + L"\" \"" + log_ + L"\" \"%1\"";
    TOLLIMER_NEEDS(WithoutRoomFor(command));
    handler_.push_back(std::make_unique<ClassesValue>(L"tencent", L"URL:tencent"));
    handler_.push_back(std::make_unique<ClassesValue>(L"tencent", L"", REG_SZ, true, L"URL Protocol"));
    handler_.push_back(std::make_unique<ClassesValue>(L"tencent\\shell\\open\\command", command));
    for (const auto& value : handler_) ASSERT_TRUE(value->ok());
    TOLLIMER_NEEDS(WithoutStandInFor(L"tencent"));
  }
  void TearDown() override {
    while (!handler_.empty()) handler_.pop_back();
    DeleteFileW(log_.c_str());
  }

  std::vector<std::string> HandOffs() const { return FileLines(log_); }

  // Waits for the recorder to have received count addresses in all.
  ::testing::AssertionResult HandOffsArrive(FormFixture& fixture, std::size_t count) {
    if (fixture.PumpUntil([&] { return HandOffs().size() >= count; }, kHandOffTime)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no hand-off in " << kHandOffTime.count() << " s (" << HandOffs().size()
                                         << " of " << count << " arrived); " << screen_.Describe();
  }

  // Clicks into the edit box and types there, as a user does.
  static void TypeNumber(FormFixture& fixture, const char* number) {
    ClickAt(OnScreen(fixture.form().编辑框1().hwnd(), 50, 8));
    fixture.PumpUntil([&] { return GetFocus() == fixture.form().编辑框1().hwnd(); });
    TypeKeys(number);
    fixture.PumpUntil([&] { return fixture.form().编辑框1().Content() == Text(number); });
  }

  static void PressAdd(FormFixture& fixture) { ClickAt(OnScreen(fixture.form().按钮1().hwnd(), 32, 16)); }

  static constexpr std::chrono::seconds kHandOffTime{20};
  std::wstring log_ = StandInFile(L"tencent-hand-offs.txt");
  std::vector<std::unique_ptr<ClassesValue>> handler_;  // undone in reverse
  const ScreenSince screen_;
};

TEST_F(HandOffTest, TheRegisteredHandlerReceivesTheContactAddress) {
  FormFixture fixture{WithoutLookup()};
  TypeNumber(fixture, "12345");
  PressAdd(fixture);
  ASSERT_TRUE(HandOffsArrive(fixture, 1));
  EXPECT_EQ(HandOffs(), std::vector<std::string>{std::string(ContactAddress("12345").view())});
  EXPECT_FALSE(IsWindowVisible(fixture.form().超文本浏览框1().hwnd()));
}

TEST_F(HandOffTest, EachPressHandsTheAddressOverAgain) {
  FormFixture fixture{WithoutLookup()};
  TypeNumber(fixture, "12345");
  PressAdd(fixture);
  ASSERT_TRUE(HandOffsArrive(fixture, 1));
  PressAdd(fixture);
  ASSERT_TRUE(HandOffsArrive(fixture, 2));
  const std::string address(ContactAddress("12345").view());
  EXPECT_EQ(HandOffs(), (std::vector<std::string>{address, address}));
}

TEST_F(HandOffTest, AnEmptyBoxHandsNothingOver) {
  FormFixture fixture{WithoutLookup()};
  const MessageBoxSeen seen = WatchMessageBox(fixture.form().hwnd(), [&] {
    PressAdd(fixture);
    fixture.PumpUntil([&] { return false; }, 1s);
  });
  EXPECT_TRUE(seen.shown);
  // A hand-off made meanwhile would arrive before this one.
  TypeNumber(fixture, "54321");
  PressAdd(fixture);
  ASSERT_TRUE(HandOffsArrive(fixture, 1));
  fixture.Pump(500ms);
  EXPECT_EQ(HandOffs(), std::vector<std::string>{std::string(ContactAddress("54321").view())});
}

// A box that a call of the case opens and nobody closes, as Wine's shell
// opens one inside the browser's navigation when the handler's command
// cannot run, holds the case's thread inside that call: the watch names it
// in the case's failures and closes it, and the case goes on.
bool g_closedByTheCase = false;
bool g_boxReturned = false;

void CALLBACK CloseStrayBoxAfterAll(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (const HWND box = FindWindowW(L"#32770", L"Tollimer stray box")) {
    g_closedByTheCase = true;
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  }
}

void CALLBACK OpenStrayBox(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // Should the watch not close it, the case does, later, and fails.
  const UINT_PTR fallback = SetTimer(nullptr, 0, (kStrayBoxSeconds + 10) * 1000, CloseStrayBoxAfterAll);
  MessageBoxW(nullptr, L"找不到用于打开此类文件的程序。", L"Tollimer stray box", MB_OK);
  KillTimer(nullptr, fallback);
  g_boxReturned = true;
}

// The box opens inside this thread's waiting, from a timer, and holds it
// until someone closes it.
void WaitBehindAStrayBox() {
  g_closedByTheCase = g_boxReturned = false;
  SetTimer(nullptr, 0, 10, OpenStrayBox);
  EXPECT_TRUE(PumpUntil(nullptr, [] { return g_boxReturned; }, 40s));
}

TEST(StrayBoxTest, ABoxThatStaysUpIsNamedInTheFailuresAndClosed) {
  const ScreenSince screen;
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(WaitBehindAStrayBox(), "stayed up for");
  EXPECT_FALSE(g_closedByTheCase) << "the watch left the box up";
  const std::string named = "#32770 \"Tollimer stray box\" \"\xE6\x89\xBE\xE4\xB8\x8D\xE5\x88\xB0";  // 找不到
  EXPECT_NE(screen.Describe().find("boxes that stayed up and were closed: " + named), std::string::npos)
      << screen.Describe();
}

}  // namespace
}  // namespace tollimer::test
