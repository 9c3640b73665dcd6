// The fetch's rules over any bytes (web/http_rules.h), each against its
// effect worked out here on its own. The same input is an address to
// escape, a request target to cut at its fragment and a Content-Length text:
// - the escaped address is the address with every byte that is not a
//   printable ASCII character other than the blank (isgraph in the C locale)
//   written as "%" and its two upper-case hex digits, as printf writes them;
//   no other byte changes, so a '%' of the address stays;
// - the target without its fragment is the longest prefix with no '#';
// - the piece size is what strtoll makes of the text (base 10: blanks, a
//   sign, digits): above 0 one more byte than that, up to the cap; any other
//   value, and no number at all, the default.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http_rules.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string ExpectedEscape(std::string_view address) {
  std::string expected;
  for (const char c : address) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isgraph(byte)) {
      expected += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      expected += escape;
    }
  }
  return expected;
}

std::int32_t ExpectedPieceSize(std::string_view text) {
  // strtoll stops at the first zero byte, as the rule stops at any byte
  // that is not a digit; a number past its range comes back as the largest
  // or the smallest, on the same side of the cap.
  const std::string terminated(text);
  const long long length = std::strtoll(terminated.c_str(), nullptr, 10);
  if (length <= 0) return tollimer::kDefaultPieceSize;
  if (length >= tollimer::kMaxPieceSize) return tollimer::kMaxPieceSize;
  return static_cast<std::int32_t>(length + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string escaped = tollimer::EscapeUnsafeBytes(input);
  Require(escaped == ExpectedEscape(input));

  const std::string_view target = tollimer::WithoutFragment(input);
  Require(target.data() == input.data() && target.size() <= input.size());
  Require(target.find('#') == std::string_view::npos);
  Require(target.size() == input.size() || input[target.size()] == '#');

  Require(tollimer::ReadPieceSize(input) == ExpectedPieceSize(input));
  return 0;
}
