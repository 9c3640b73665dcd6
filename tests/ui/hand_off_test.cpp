// The Add button end to end: the real window with the system's WebBrowser
// control, and a recorder program registered for this user as the handler
// of tencent: addresses, standing in for the QQ client (whose own
// registration, when the machine has one, stays as it is).
#include <gtest/gtest.h>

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
    const std::wstring command =
        L"\"" + BesideThisProgram(L"tencent_recorder.exe") + L"\" \"" + log_ + L"\" \"%1\"";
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

  // Clicks into the edit box and types there, as a user does.
  static void TypeNumber(FormFixture& fixture, const char* number) {
    ClickAt(OnScreen(fixture.form().编辑框1().hwnd(), 50, 8));
    fixture.PumpUntil([&] { return GetFocus() == fixture.form().编辑框1().hwnd(); });
    TypeKeys(number);
    fixture.PumpUntil([&] { return fixture.form().编辑框1().Content() == Text(number); });
  }

  static void PressAdd(FormFixture& fixture) { ClickAt(OnScreen(fixture.form().按钮1().hwnd(), 32, 16)); }

  std::wstring log_ = OwnFile(L"tencent-hand-offs.txt");
  std::vector<std::unique_ptr<ClassesValue>> handler_;  // undone in reverse
};

TEST_F(HandOffTest, TheRegisteredHandlerReceivesTheContactAddress) {
  FormFixture fixture{WithoutLookup()};
  TypeNumber(fixture, "12345");
  PressAdd(fixture);
  ASSERT_TRUE(fixture.PumpUntil([&] { return HandOffs().size() >= 1; }, 20s));
  EXPECT_EQ(HandOffs(), std::vector<std::string>{std::string(ContactAddress("12345").view())});
  EXPECT_FALSE(IsWindowVisible(fixture.form().超文本浏览框1().hwnd()));
}

TEST_F(HandOffTest, EachPressHandsTheAddressOverAgain) {
  FormFixture fixture{WithoutLookup()};
  TypeNumber(fixture, "12345");
  PressAdd(fixture);
  ASSERT_TRUE(fixture.PumpUntil([&] { return HandOffs().size() >= 1; }, 20s));
  PressAdd(fixture);
  ASSERT_TRUE(fixture.PumpUntil([&] { return HandOffs().size() >= 2; }, 20s));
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
  ASSERT_TRUE(fixture.PumpUntil([&] { return HandOffs().size() >= 1; }, 20s));
  fixture.Pump(500ms);
  EXPECT_EQ(HandOffs(), std::vector<std::string>{std::string(ContactAddress("54321").view())});
}

}  // namespace
}  // namespace tollimer::test
