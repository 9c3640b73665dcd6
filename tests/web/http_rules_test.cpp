/*
 * Checks the text and buffer rules of a fetch with fixed inputs and no server: the read size taken
 * from a Content-Length text, the cut before a fragment, the escaping of an address, and the
 * collecting of body pieces up to a limit. The tests share no state, so they can run in any order.
 */
#include "http_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "body_buffer.h"

namespace tollimer {
namespace {

// The expected size is the leading number plus one, capped at 102400: "102398" gives 102399, while
// "102399" and "102400" both give the cap. Parsing stops at the first non-digit, so "5 00" counts
// as 5 and gives 6. Without a positive number the size is 10240.
TEST(ReadPieceSize, FollowsTheAnnouncedLengthUpToTheCap) {
  struct Case {
    const char* contentLength;
    std::int32_t expected;
  } cases[] = {
      {"500", 501},
      {"1", 2},
      {"102398", 102399},
      {"102399", 102400},
      {"102400", 102400},
      {"5000000", 102400},
      {"99999999999999999999999999", 102400},  // would overflow any integer
      {"  \t500", 501},
      {"+500", 501},
      {"500abc", 501},
      {"5 00", 6},
      {"0042", 43},
      {"", 10240},  // no Content-Length header
      {"0", 10240},
      {"-500", 10240},
      {"-99999999999999999999", 10240},
      {"abc", 10240},
      {"+", 10240},
      {"- 5", 10240},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadPieceSize(c.contentLength), c.expected) << '"' << c.contentLength << '"';
}

TEST(WithoutFragment, EndsBeforeTheFirstHash) {
  EXPECT_EQ(WithoutFragment("/a?b=c#d#e"), "/a?b=c");
  EXPECT_EQ(WithoutFragment("/a?b=c"), "/a?b=c");
  EXPECT_EQ(WithoutFragment("#x"), "");
  EXPECT_EQ(WithoutFragment(""), "");
}

// Blanks, control bytes, 0x7F and high bytes become %XX; an existing %20 stays, so nothing is
// escaped twice.
TEST(EscapeUnsafeBytes, EscapesOnlyWhatWouldBreakTheRequestLine) {
  struct Case {
    std::string address, expected;
  } cases[] = {
      {"http://r.example/fcg?uins= 12345", "http://r.example/fcg?uins=%2012345"},
      {"http://h:81/a?b=%20&c=\"<>{}|^`\\~!*'();:@&=+$,/?[]#f", "http://h:81/a?b=%20&c=\"<>{}|^`\\~!*'();:@&=+$,/?[]#f"},
      {std::string("/\r\n\t\x01\x7F", 6), "/%0D%0A%09%01%7F"},
      {"/\xC7\xEB\x80\xFF", "/%C7%EB%80%FF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeUnsafeBytes(c.address), c.expected) << c.address;
}

// The pointer borrows the string's storage. A literal's temporary string dies with the full
// expression, so Append must copy the bytes before it returns.
const std::uint8_t* BytesOf(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

TEST(BodyBuffer, KeepsEveryByteInArrivalOrder) {
  BodyBuffer body(1 << 20);
  std::string expected;
  for (int piece = 0; piece < 300; ++piece) {
    // Piece 0 is empty, and piece 256 is 792 zero bytes (1792 % 1000).
    const std::string bytes(static_cast<std::size_t>(piece * 7 % 1000), static_cast<char>(piece));  // zeros too
    ASSERT_TRUE(body.Append(BytesOf(bytes), bytes.size()));
    expected += bytes;
  }
  EXPECT_EQ(body.ToBytes(), Bytes(expected.begin(), expected.end()));
}

TEST(BodyBuffer, StopsAtItsLimitWithTheBytesThatFit) {
  BodyBuffer body(10);
  EXPECT_TRUE(body.Append(BytesOf("abcdef"), 6));
  // Only four of these six bytes fit; they are kept although the call returns false.
  EXPECT_FALSE(body.Append(BytesOf("ghijkl"), 6));
  EXPECT_FALSE(body.Append(BytesOf("m"), 1));
  EXPECT_EQ(body.ToBytes(), Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}));
}

TEST(BodyBuffer, EmptyUntilSomethingArrives) {
  BodyBuffer body(10);
  EXPECT_TRUE(body.Append(nullptr, 0));
  EXPECT_EQ(body.ToBytes(), Bytes());
}

}  // namespace
}  // namespace tollimer
