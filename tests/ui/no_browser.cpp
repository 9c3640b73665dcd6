// No test of this program starts a browser. The form's link boxes lead to
// http addresses, and tests that press them would hand those to the
// prefix's own browser; for the whole run, http and https addresses go to a
// recorder instead, and the prefix's own handlers come back at the end.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classes_default.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

class NoBrowser : public testing::Environment {
 public:
  void SetUp() override {
    const std::wstring log = WindowsPath(TEST_OUTPUT_DIR "/web-addresses-opened.txt");
    DeleteFileW(log.c_str());
    const std::wstring command = L"\"" + WindowsPath(RECORDER_EXE) + L"\" \"" + log + L"\" \"%1\"";
    for (const wchar_t* scheme : {L"http", L"https"}) {
      handlers_.push_back(std::make_unique<ClassesDefault>(std::wstring(scheme) + L"\\shell\\open\\command", command));
      ASSERT_TRUE(handlers_.back()->ok());
    }
  }
  void TearDown() override { handlers_.clear(); }

 private:
  std::vector<std::unique_ptr<ClassesDefault>> handlers_;
};

[[maybe_unused]] testing::Environment* const kNoBrowser = testing::AddGlobalTestEnvironment(new NoBrowser);

}  // namespace
}  // namespace tollimer::test
