#include "registered_text.h"

#include <algorithm>

namespace tollimer {

std::optional<Text> RegisteredText(const char* value, std::size_t size) {
  const Text text(value, std::min(size, kRegisteredTextSize));
  if (text.size() >= kRegisteredTextSize) return std::nullopt;  // no terminator fits
  return text;
}

std::optional<Text> ExpandRegisteredText(const Text& text, const ExpandVariables& expand) {
  // The ANSI call may want one byte more than it reports; the last byte stays
  // the terminator whatever it writes.
  char expanded[kRegisteredTextSize] = {};
  const std::uint32_t needed = expand(text.c_str(), expanded, kRegisteredTextSize - 1);
  if (needed == 0 || needed > kRegisteredTextSize - 1) return std::nullopt;
  return Text(expanded);
}

}  // namespace tollimer
