#include "text.h"

#include <cmath>
#include <cstring>

namespace tollimer {

namespace {

std::int32_t LengthOf(std::string_view bytes) { return static_cast<std::int32_t>(bytes.size()); }

// The scan that both finds share. It visits the positions a GBK reader would
// land on, so a comma or quote that is the second byte of a character is
// never matched. Calls onMatch with each 1-based match position; stops early
// when onMatch returns false.
template <class OnMatch>
void ScanMatches(std::string_view text, std::string_view search, OnMatch onMatch) {
  const std::size_t length = text.size();
  const std::size_t needle = search.size();
  if (needle == 0) return;
  std::size_t cursor = 0;
  while (cursor < length && length - cursor >= needle) {
    if (std::memcmp(text.data() + cursor, search.data(), needle) == 0 &&
        !onMatch(static_cast<std::int32_t>(cursor + 1))) {
      return;
    }
    cursor += static_cast<unsigned char>(text[cursor]) >= 0x80 ? 2 : 1;
  }
}

}  // namespace

Text::Text(const char* data, std::size_t size) {
  if (data == nullptr) return;
  const void* zero = std::memchr(data, 0, size);
  bytes_.assign(data, zero ? static_cast<const char*>(zero) - data : size);
}

std::int32_t TextLength(const Text& text) { return LengthOf(text.view()); }

Text TextConcat(std::initializer_list<std::string_view> parts) {
  std::size_t total = 0;
  for (std::string_view part : parts) total += part.size();
  std::string joined;
  joined.reserve(total);
  for (std::string_view part : parts) joined.append(part);
  return Text(std::string_view(joined));
}

std::int32_t TextCompare(const Text& a, const Text& b) {
  // The terminating zeros take part, so a proper beginning compares smaller.
  const unsigned char* left = reinterpret_cast<const unsigned char*>(a.c_str());
  const unsigned char* right = reinterpret_cast<const unsigned char*>(b.c_str());
  while (*left == *right) {
    if (*left == 0) return 0;
    ++left;
    ++right;
  }
  return *left < *right ? -1 : 1;
}

Text BytesToText(const Bytes& bytes) {
  return Text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::int32_t FindText(const Text& text, const Text& search) {
  std::int32_t found = -1;
  ScanMatches(text.view(), search.view(), [&](std::int32_t position) {
    found = position;
    return false;
  });
  return found;
}

std::int32_t FindTextReverse(const Text& text, const Text& search) {
  std::int32_t found = -1;
  ScanMatches(text.view(), search.view(), [&](std::int32_t position) {
    found = position;
    return true;
  });
  return found;
}

Text TextMid(const Text& text, std::int32_t start, std::int32_t count) {
  const std::int32_t length = TextLength(text);
  if (start < 1 || start > length || count < 1) return Text();
  return Text(text.view().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

Text TextRight(const Text& text, std::int32_t count) {
  const std::int32_t length = TextLength(text);
  if (count < 1) return Text();
  if (count >= length) return text;
  return Text(text.view().substr(static_cast<std::size_t>(length - count)));
}

std::int32_t TruncateToInt(double value) {
  // Beyond the 64-bit range (or NaN) the conversion would be undefined; the
  // differences the rules form are small, so such values never occur there.
  if (!(std::fabs(value) < 9.2e18)) return 0;
  const auto whole = static_cast<std::int64_t>(value);  // drops the fraction toward zero
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

}  // namespace tollimer
