/*
 * Checks the lookup rules as tables of input and expected result: when typed text is long enough
 * to start a lookup, what counts as a missing number, which addresses are built from a number, and
 * how a nickname is cut out of the returned record. T builds a Text from raw bytes and S turns one
 * back into a std::string, so GBK bytes can be spelled out and addresses compared as plain
 * strings. Each table row stands alone, and its label or number is printed when it fails.
 */
#include "lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "settings.h"

namespace tollimer {
namespace {

Text T(std::string bytes) { return Text(std::string_view(bytes)); }
std::string S(const Text& text) { return std::string(text.view()); }

// The limit counts bytes, not characters: two GBK characters are four bytes and start nothing,
// while one more digit makes five. The literals are split before that digit because a hex escape
// takes every hex digit that follows it.
TEST(LookupStarts, FromFiveBytesOn) {
  struct Case {
    const char* label;
    Text typed;
    bool starts;
  } cases[] = {
      {"missing", Text(nullptr), false},
      {"empty", "", false},
      {"four digits", "1234", false},
      {"five digits", "12345", true},
      {"five letters", "abcde", true},
      {"two GBK characters are four bytes", T("\xC7\xE0\xCB\xC9"), false},
      {"two GBK characters and a digit", T("\xC7\xE0\xCB\xC9" "1"), true},
      {"twenty digits", "12345678901234567890", true},
  };
  for (const auto& c : cases) EXPECT_EQ(LookupStarts(c.typed), c.starts) << c.label;
}

TEST(IsMissingNumber, OnlyTheEmptyTextIsMissing) {
  EXPECT_TRUE(IsMissingNumber(Text(nullptr)));
  EXPECT_TRUE(IsMissingNumber(""));
  EXPECT_FALSE(IsMissingNumber(" "));
  EXPECT_FALSE(IsMissingNumber("0"));
  EXPECT_FALSE(IsMissingNumber("12345"));
  EXPECT_FALSE(IsMissingNumber(T("\xC7\xE0")));
}

// The hosts and the website come from settings, so changing them there keeps this test valid; the
// paths, the order of the parameters and the unescaped number are what it pins.
TEST(Addresses, AreBuiltByteForByte) {
  const std::string avatarHost = settings::kAvatarHost;
  const std::string portraitHost = settings::kPortraitHost;
  const std::string website = settings::kContactWebsite;
  struct Case {
    std::string number;  // used exactly as typed: blanks, signs and GBK pass unchanged
  } cases[] = {{"12345"}, {"123 45"}, {"1&a=#2"}, {"\xC7\xE0\xCB\xC9" "1"}, {""}};
  for (const auto& c : cases) {
    const Text number = T(c.number);
    EXPECT_EQ(S(AvatarAddress(number)),
              "http://" + avatarHost + "/headimg_dl?bs=qq&dst_uin=" + c.number +
                  "&src_uin=*&fid=*&spec=100&url_enc=0&referer=bu_interface&term_type=PC")
        << c.number;
    EXPECT_EQ(S(PortraitAddress(number)),
              "http://" + portraitHost + "/fcg-bin/cgi_get_portrait.fcg?uins= " + c.number)
        << c.number;
    EXPECT_EQ(S(ContactAddress(number)),
              "tencent://AddContact/?fromId=45&fromSubId=1&subcmd=all&uin=" + c.number + "&website=" + website)
        << c.number;
  }
}

// The blank after the equals sign belongs to the query: "uins= " is 6 bytes, and 5 digits make 11.
TEST(Addresses, PortraitQueryIsElevenBytesForFiveDigits) {
  const std::string address = S(PortraitAddress("12345"));
  const std::string query = address.substr(address.find('?') + 1);
  EXPECT_EQ(query, "uins= 12345");
  EXPECT_EQ(query.size(), 11u);
}

// The nickname lies between the first quote after the first comma and the last quote of the
// record, so later quoted items run into it. A lead byte hides the byte after it: in the hidden
// comma row the first visible comma follows "x", which leaves Nick instead of a longer run
// starting at x.
TEST(ExtractNickname, WorkedExamples) {
  struct Case {
    const char* label;
    Text record;
    Text nickname;
  } cases[] = {
      {"typical record", "f(\"12345\",7,\"Nick\",0)", "Nick"},
      {"comma first", ",\"Nick\"", "Nick"},
      {"GBK nickname", T("f(\"1\",2,\"\xC7\xE0\xCB\xC9\",0)"), T("\xC7\xE0\xCB\xC9")},
      {"second item runs in", "f(1,\"A\",\"B\")", "A\",\"B"},
      {"quote inside", "f(1,\"a\"b\")", "a\"b"},
      {"empty nickname", "f(1,\"\")", ""},
      {"one quote after the comma", "f(1,\"A)", ""},
      {"last quote before the first comma", "f(\"A\",1)", ""},
      {"no comma", "f(\"Nick\")", ""},
      {"no quote", "f(1,2)", ""},
      {"empty record", "", ""},
      {"missing record", Text(nullptr), ""},
      {"quote hidden behind a lead byte", T("f(\"1\",2,\"Z\xC3\",0)"), ""},
      {"comma hidden behind a lead byte", T("\xC7,\"x\",1,\"Nick\""), "Nick"},
      {"item after the nickname", "f(1,\"Nick\",\"x\")", "Nick\",\"x"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractNickname(c.record), c.nickname) << c.label;
}

TEST(ExtractNickname, NeverLooksPastAZeroByteOfTheBody) {
  // The explicit length keeps the bytes after the inner zero; without it the string would end
  // there and the test would prove nothing. A search reaching the quotes around x would end the
  // nickname too late.
  const std::string body("f(1,\"Nick\",0)\0\"x\"", 18);
  EXPECT_EQ(ExtractNickname(BytesToText(Bytes(body.begin(), body.end()))), Text("Nick"));
}

}  // namespace
}  // namespace tollimer
