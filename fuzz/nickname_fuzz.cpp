// The nickname cut over any portrait record, against the rule's stated
// effect worked out here on its own: when the record has a first comma at
// b, a last double quote at e after it, and a double quote between the
// two, the nickname is the bytes strictly between the first such quote and
// e; otherwise it is empty. Positions are those that the double-byte-aware
// forward scan meets: a byte of 0x80 or above takes the byte after it along.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lookup.h"
#include "text.h"

namespace {

std::string_view ExpectedNickname(std::string_view record) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t comma = kNone;
  std::vector<std::size_t> quotes;
  for (std::size_t at = 0; at < record.size(); at += static_cast<unsigned char>(record[at]) >= 0x80 ? 2 : 1) {
    if (record[at] == ',' && comma == kNone) comma = at;
    if (record[at] == '"') quotes.push_back(at);
  }
  if (comma == kNone || quotes.empty() || quotes.back() < comma) return {};
  const std::size_t last = quotes.back();
  for (const std::size_t quote : quotes) {
    if (quote > comma && quote < last) return record.substr(quote + 1, last - quote - 1);
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tollimer::Bytes body(data, data + size);
  const tollimer::Text record = tollimer::BytesToText(body);
  const tollimer::Text nickname = tollimer::ExtractNickname(record);
  if (nickname.view() != ExpectedNickname(record.view())) std::abort();
  return 0;
}
