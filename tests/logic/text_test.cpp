/*
 * Pins the byte-level behaviour of Text and its helper functions. Lengths, positions and counts
 * are in bytes, positions start at 1, and a missing (null) text gives the same results as an empty
 * one. The searches step over a GBK lead byte together with the byte after it, whereas TextMid and
 * TextRight may cut a character in half.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace tollimer {
namespace {

// Texts spelled with explicit bytes where they matter (GBK lead bytes).
Text T(std::string bytes) { return Text(std::string_view(bytes)); }
const char* const kMissing = nullptr;

// Three two-byte characters, two letters and a two-byte exclamation mark make 10.
TEST(TextLength, CountsBytesBeforeTheTerminator) {
  EXPECT_EQ(TextLength(kMissing), 0);
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("12345"), 5);
  EXPECT_EQ(TextLength(T("\xC7\xEB\xCA\xE4\xC8\xEB" "QQ\xA3\xA1")), 10);  // 请输入QQ！
}

// The count is only an upper limit: of the 4 bytes given, the zero at the third ends the text
// after AB.
TEST(TextFromBytes, StopsAtTheFirstZeroByte) {
  const char bytes[] = {'A', 'B', 0, 'C'};
  EXPECT_EQ(Text(bytes, 4), Text("AB"));
  EXPECT_EQ(Text(nullptr, 0), Text(""));
}

TEST(TextConcat, JoinsInOrderAndMissingPartsAddNothing) {
  EXPECT_EQ(TextConcat({"ab", Text(kMissing), "cd"}), Text("abcd"));
  EXPECT_EQ(TextConcat({"", ""}), Text(""));
  EXPECT_EQ(TextConcat({T("\xC7\xE0"), "1"}), T("\xC7\xE0" "1"));
}

// \xC7 is 199 and sorts after 'a' (97); compared as signed char it would be -57 and sort before
// it.
TEST(TextCompare, ComparesUnsignedBytesAndGivesExactlyMinusOneZeroOrOne) {
  struct Case {
    const char* label;
    Text a, b;
    int expected;
  } cases[] = {
      {"missing vs empty", Text(kMissing), "", 0},
      {"empty vs missing", "", Text(kMissing), 0},
      {"text vs missing", "a", Text(kMissing), 1},
      {"missing vs text", Text(kMissing), "a", -1},
      {"proper beginning is smaller", "ab", "abc", -1},
      {"first difference decides", "b", "abc", 1},
      {"no case folding", "A", "a", -1},
      {"bytes are unsigned", T("\xC7"), "a", 1},
      {"unsigned on the right too", "a", T("\xC7"), -1},
      {"large gap still gives one", "z", T("\x01"), 1},
      {"equal GBK texts", T("\xC7\xE0\xCB\xC9"), T("\xC7\xE0\xCB\xC9"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TextCompare(c.a, c.b), c.expected) << c.label;
}

TEST(BytesToText, CutsAtTheFirstZero) {
  EXPECT_EQ(BytesToText({0x41, 0x42, 0x00, 0x43}), Text("AB"));
  EXPECT_EQ(BytesToText({0x00, 0x41}), Text(""));
  EXPECT_EQ(BytesToText({}), Text(""));
  EXPECT_EQ(BytesToText({0x41, 0xC7, 0xE0}), T("A\xC7\xE0"));
}

// Both results are byte positions counted from 1, or -1 when there is no match.
struct FindCase {
  const char* label;
  Text text, search;
  int first, last;
};

// The last match is the last one a forward scan meets; comparing backwards from the end would find
// the hidden commas. In the final row bytes 1 and 2 form one character, so the commas count at 3
// and 5. After a match the scan moves on by one character, not by the length of the search text,
// which is why "aa" is found at 1 and 2 in "aaa".
TEST(FindText, ScansForwardSteppingOverDoubleByteCharacters) {
  const FindCase cases[] = {
      {"commas", "a,b,c", ",", 2, 4},
      {"absent", "a,b,c", ";", -1, -1},
      {"empty text", "", ",", -1, -1},
      {"missing text", Text(kMissing), ",", -1, -1},
      {"overlapping", "aaa", "aa", 1, 2},
      {"search longer than text", "ab", "abc", -1, -1},
      {"match at the very end", "abc", "c", 3, 3},
      {"quote hidden behind a lead byte", T("\xC7\x22" "A"), "\"", -1, -1},
      {"quote after a plain byte", T("A\x22"), "\"", 2, 2},
      {"quote after a whole character", T("\xC7\xE0\x22"), "\"", 3, 3},
      {"every comma hidden", T("\xC7,\xC7,"), ",", -1, -1},
      {"lead byte as the last byte is still compared", T("a\xC7"), T("\xC7"), 2, 2},
      {"lead byte matched where the scan lands", T("a\xC7\xE0"), T("\xC7"), 2, 2},
      {"scan resumes after the character", T("\xC7,,x,"), ",", 3, 5},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(FindText(c.text, c.search), c.first) << c.label;
    EXPECT_EQ(FindTextReverse(c.text, c.search), c.last) << c.label;
  }
}

// A start outside 1 to 6 or a count below 1 gives an empty text. The largest int as count must be
// limited by the bytes that remain, since start plus count would overflow.
TEST(TextMid, ClampsStartAndCount) {
  struct Case {
    int start, count;
    const char* expected;
  } cases[] = {
      {2, 3, "bcd"}, {5, 10, "ef"}, {6, 1, "f"}, {1, 6, "abcdef"},
      {0, 3, ""},    {-1, 3, ""},   {7, 1, ""},  {2, 0, ""},
      {2, -1, ""},   {1, 2147483647, "abcdef"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextMid("abcdef", c.start, c.count), Text(c.expected)) << "from " << c.start << " for " << c.count;
  }
  // Two bytes from the second are the last half of one character and the first half of the next.
  EXPECT_EQ(TextMid(T("\xC7\xE0\xCB\xC9"), 2, 2), T("\xE0\xCB")) << "cuts plain bytes";
  EXPECT_EQ(TextMid(Text(kMissing), 1, 1), Text(""));
}

TEST(TextRight, ClampsCount) {
  struct Case {
    int count;
    const char* expected;
  } cases[] = {{2, "ef"}, {6, "abcdef"}, {10, "abcdef"}, {0, ""}, {-1, ""}, {1, "f"}};
  for (const auto& c : cases) EXPECT_EQ(TextRight("abcdef", c.count), Text(c.expected)) << c.count;
  EXPECT_EQ(TextRight(T("\xC7\xE0\xCB\xC9"), 3), T("\xE0\xCB\xC9")) << "cuts plain bytes";
}

// The row above the int range needs the step through 64 bits: converting such a double straight to
// int is undefined in C++. 4294967296 is 2 to the power 32, so its low 32 bits are zero and 7
// remains.
TEST(TruncateToInt, DropsTheFractionTowardZero) {
  struct Case {
    double value;
    int expected;
  } cases[] = {
      {2.9, 2}, {-2.9, -2}, {-0.5, 0}, {5 - 1.0, 4}, {-1.0 - 10.0, -11},
      {2147483647.0, 2147483647}, {-2147483648.0, -2147483647 - 1},
      {4294967296.0 + 7, 7},  // the low 32 bits of the 64-bit value
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace tollimer
