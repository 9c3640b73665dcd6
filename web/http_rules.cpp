#include "http_rules.h"

namespace tollimer {

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int32_t ReadPieceSize(std::string_view contentLength) {
  std::size_t at = 0;
  while (at < contentLength.size() && IsBlank(contentLength[at])) ++at;
  bool negative = false;
  if (at < contentLength.size() && (contentLength[at] == '+' || contentLength[at] == '-')) {
    negative = contentLength[at] == '-';
    ++at;
  }
  // The header comes from the network: stop accumulating once the value is
  // past the cap, so a long run of digits cannot overflow.
  std::int64_t length = 0;
  for (; at < contentLength.size() && IsDigit(contentLength[at]) && length < kMaxPieceSize; ++at) {
    length = length * 10 + (contentLength[at] - '0');
  }
  if (negative || length <= 0) return kDefaultPieceSize;
  // One byte more than announced, so that a whole body arrives in one read
  // and the next read already reports its end.
  return length >= kMaxPieceSize ? kMaxPieceSize : static_cast<std::int32_t>(length + 1);
}

std::string_view WithoutFragment(std::string_view object) {
  return object.substr(0, object.find('#'));
}

std::string EscapeUnsafeBytes(std::string_view address) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(address.size());
  for (char c : address) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace tollimer
