// Byte texts and byte sets, and the small fixed set of operations that the
// handlers and the lookup rules are made of.
//
// A byte text is in the system's ANSI code page (GBK on the systems the tool
// targets) and never holds a zero byte. A byte of 0x80 or above begins a
// two-byte character, but only the two find operations take notice of that;
// everything else counts, compares and cuts plain bytes. Positions are
// 1-based, and a search that finds nothing gives -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tollimer {

// An owned byte text. A missing text (a null pointer where a text is given)
// is the empty text: the two cannot be told apart.
class Text {
 public:
  Text() = default;
  Text(const char* zeroTerminated) : bytes_(zeroTerminated ? zeroTerminated : "") {}  // NOLINT: texts convert freely
  // Takes the bytes up to the first zero byte, so the invariant holds.
  Text(const char* data, std::size_t size);
  explicit Text(std::string_view bytes) : Text(bytes.data(), bytes.size()) {}

  const char* c_str() const { return bytes_.c_str(); }
  std::string_view view() const { return bytes_; }
  operator std::string_view() const { return bytes_; }  // NOLINT
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }

  friend bool operator==(const Text& a, const Text& b) { return a.bytes_ == b.bytes_; }
  friend bool operator!=(const Text& a, const Text& b) { return !(a == b); }

 private:
  std::string bytes_;
};

// A byte set: a count and that many bytes, zero bytes allowed.
using Bytes = std::vector<std::uint8_t>;

std::int32_t TextLength(const Text& text);
// All parts joined in order, in storage obtained once for the summed length.
Text TextConcat(std::initializer_list<std::string_view> parts);
// -1, 0 or +1, comparing unsigned bytes; the terminator takes part as byte 0.
std::int32_t TextCompare(const Text& a, const Text& b);
// The bytes before the first zero byte.
Text BytesToText(const Bytes& bytes);
// 1-based position of the first (FindText) or last (FindTextReverse)
// occurrence that a forward scan meets; the scan steps over both bytes of a
// character that begins with a byte of 0x80 or above. -1 when none.
std::int32_t FindText(const Text& text, const Text& search);
std::int32_t FindTextReverse(const Text& text, const Text& search);
// Up to count bytes from position start; empty when start is outside 1..L or
// count is below 1.
Text TextMid(const Text& text, std::int32_t start, std::int32_t count);
// The last count bytes; the whole text when count >= L, empty when count < 1.
Text TextRight(const Text& text, std::int32_t count);
// Drops the fraction toward zero; the low 32 bits of the 64-bit value.
std::int32_t TruncateToInt(double value);

}  // namespace tollimer
