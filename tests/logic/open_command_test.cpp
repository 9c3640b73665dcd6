/*
 * Checks how a registered open command and a target address become one command line. The command
 * is cut at its argument placeholder, then a blank and the target are appended; a result too long
 * for the buffer gives an empty optional instead of a shortened command.
 */
#include "open_command.h"

#include <gtest/gtest.h>

#include <string>

namespace tollimer {
namespace {

const char kTarget[] = "http://wpa.qq.com/msgrd?v=3&uin=10000";

// The quoted placeholder is looked for first, even when a bare one stands earlier, and everything
// from the match on is dropped. Two blanks appear before the target where the command already had
// one before its placeholder. In the lead byte row \xC7 swallows the opening quote, so only the
// bare %1 matches and that quote stays.
TEST(ComposeOpenCommand, CutsAtTheArgumentPlaceholder) {
  struct Case {
    const char* label;
    std::string registered;
    std::string expected;
  } cases[] = {
      {"quoted placeholder", "\"C:\\Program Files\\Browser\\browser.exe\" -nohome \"%1\"",
       "\"C:\\Program Files\\Browser\\browser.exe\" -nohome  " + std::string(kTarget)},
      {"bare placeholder", "C:\\browser.exe -url %1 -new", "C:\\browser.exe -url  " + std::string(kTarget)},
      {"no placeholder", "C:\\browser.exe", "C:\\browser.exe " + std::string(kTarget)},
      {"quoted one wins over an earlier bare one", "b.exe %1x \"%1\"", "b.exe %1x  " + std::string(kTarget)},
      {"quoted placeholder hidden behind a lead byte falls back to the bare one",
       "\xC7\"%1\" rest", "\xC7\" " + std::string(kTarget)},
      {"empty command", "", " " + std::string(kTarget)},
      // A placeholder at the very start leaves nothing of the command.
      {"command that is a quoted placeholder", "\"%1\" -new", " " + std::string(kTarget)},
      {"command that begins with a bare placeholder", "%1 -new", " " + std::string(kTarget)},
  };
  for (const auto& c : cases) {
    const std::optional<Text> command = ComposeOpenCommand(Text(std::string_view(c.registered)), kTarget);
    ASSERT_TRUE(command.has_value()) << c.label;
    EXPECT_EQ(std::string(command->view()), c.expected) << c.label;
  }
}

TEST(ComposeOpenCommand, RefusesWhatWouldNotFitTheBuffer) {
  // 519 bytes plus the terminator fill the buffer exactly; one more is refused.
  const std::string target = "t";
  // 517 bytes of command, the blank and the one-byte target add up to 519.
  const std::string fits(kOpenCommandBufferSize - 1 - 2, 'x');
  const std::optional<Text> exact = ComposeOpenCommand(Text(std::string_view(fits)), Text(std::string_view(target)));
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(TextLength(*exact), kOpenCommandBufferSize - 1);

  const std::string tooLong = fits + "x";
  EXPECT_FALSE(ComposeOpenCommand(Text(std::string_view(tooLong)), Text(std::string_view(target))).has_value());
  EXPECT_FALSE(ComposeOpenCommand("b.exe \"%1\"", Text(std::string(600, 'u').c_str())).has_value());
}

}  // namespace
}  // namespace tollimer
