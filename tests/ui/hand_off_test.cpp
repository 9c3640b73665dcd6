// The Add button end to end: the real window with the system's WebBrowser
// control, and a recorder program registered in the test Wine prefix as the
// handler of tencent: addresses, standing in for the QQ client.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lookup.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

class HandOffTest : public testing::Test {
 protected:
  void SetUp() override {
    log_ = WindowsPath(TEST_OUTPUT_DIR "/tencent-hand-offs.txt");
    DeleteFileW(log_.c_str());
    const std::wstring command = L"\"" + WindowsPath(RECORDER_EXE) + L"\" \"" + log_ + L"\" \"%1\"";
    ASSERT_TRUE(SetValue(L"tencent", nullptr, L"URL:tencent"));
    ASSERT_TRUE(SetValue(L"tencent", L"URL Protocol", L""));
    ASSERT_TRUE(SetValue(L"tencent\\shell\\open\\command", nullptr, command));
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CLASSES_ROOT, L"tencent"); }

  static bool SetValue(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    return RegSetKeyValueW(HKEY_CLASSES_ROOT, key, name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }

  std::vector<std::string> HandOffs() const {
    std::vector<std::string> lines;
    std::ifstream file(std::string(log_.begin(), log_.end()));
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  // Clicks into the edit box and types there, as a user does.
  static void TypeNumber(FormFixture& fixture, const char* number) {
    ClickAt(OnScreen(fixture.form().编辑框1().hwnd(), 50, 8));
    fixture.PumpUntil([&] { return GetFocus() == fixture.form().编辑框1().hwnd(); });
    TypeKeys(number);
    fixture.PumpUntil([&] { return fixture.form().编辑框1().Content() == Text(number); });
  }

  static void PressAdd(FormFixture& fixture) { ClickAt(OnScreen(fixture.form().按钮1().hwnd(), 32, 16)); }

  std::wstring log_;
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
