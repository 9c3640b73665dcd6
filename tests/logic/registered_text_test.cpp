#include "registered_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace tollimer {
namespace {

// A buffer as the registry leaves it: the value's bytes, then bytes of
// earlier contents that are no part of it.
std::string Buffer(const std::string& value) {
  std::string buffer(kRegisteredTextSize, 'j');
  buffer.replace(0, value.size(), value);
  return buffer;
}

TEST(RegisteredText, TakesTheReturnedBytesUpToTheirFirstZero) {
  const std::string longest(kRegisteredTextSize - 1, 'c');
  const struct {
    const char* label;
    std::string value;  // the bytes that the registry reports
    std::optional<std::string> expected;
  } cases[] = {
      {"with its terminator", std::string("htmlfile\0", 9), "htmlfile"},
      {"stored without terminator", "htmlfile", "htmlfile"},
      {"a zero inside", std::string("html\0file\0", 10), "html"},
      {"empty", "", ""},
      {"only a terminator", std::string("\0", 1), ""},
      {"259 bytes and the terminator", longest + '\0', longest},
      {"259 bytes without terminator", longest, longest},
      {"260 bytes without terminator", longest + 'c', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string buffer = Buffer(c.value);
    const std::optional<Text> text = RegisteredText(buffer.data(), c.value.size());
    ASSERT_EQ(text.has_value(), c.expected.has_value());
    if (text) {
      EXPECT_EQ(std::string(text->view()), *c.expected);
    }
  }
}

// Expands %V% into `value`, as the system call does when the room is
// enough, and leaves a cut-off expansion behind when it is not.
ExpandVariables ExpandingTo(const std::string& value) {
  return [value](const char* text, char* expanded, std::uint32_t room) -> std::uint32_t {
    std::string whole(text);
    const std::size_t variable = whole.find("%V%");
    if (variable != std::string::npos) whole.replace(variable, 3, value);
    const std::size_t kept = std::min<std::size_t>(whole.size(), room - 1);
    std::memcpy(expanded, whole.data(), kept);
    expanded[kept] = '\0';
    return static_cast<std::uint32_t>(whole.size() + 1);
  };
}

TEST(ExpandRegisteredText, ExpandsWithinTheSameRoomOrGivesNothing) {
  // 258 bytes and the terminator fill the room that the call is given, one
  // byte short of the buffer.
  const std::string program = "C:\\Browser\\browser.exe";
  const std::string longest = program + std::string(kRegisteredTextSize - 2 - program.size() - 4, ' ') + "\"%1\"";
  const struct {
    const char* label;
    std::string command;
    std::string variable;
    std::optional<std::string> expected;
  } cases[] = {
      {"a variable", "\"%V%\" \"%1\"", program, "\"" + program + "\" \"%1\""},
      {"no variable", "browser.exe %1", program, "browser.exe %1"},
      {"filling the room", "%V%\"%1\"", longest.substr(0, longest.size() - 4), longest},
      {"one byte over the room", "%V% \"%1\"", longest.substr(0, longest.size() - 4), std::nullopt},
      {"far longer than the buffer", "\"%V%\" \"%1\"", std::string(600, 'v'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::optional<Text> text = ExpandRegisteredText(Text(c.command.c_str()), ExpandingTo(c.variable));
    ASSERT_EQ(text.has_value(), c.expected.has_value());
    if (text) {
      EXPECT_EQ(std::string(text->view()), *c.expected);
    }
  }
  const ExpandVariables failing = [](const char*, char*, std::uint32_t) -> std::uint32_t { return 0; };
  EXPECT_FALSE(ExpandRegisteredText("%V%", failing).has_value());
}

}  // namespace
}  // namespace tollimer
