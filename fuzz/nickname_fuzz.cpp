// The nickname cut over any portrait record: whatever the bytes, the result
// is a run of the record's own bytes, never longer than it.
#include <cstdint>
#include <cstdlib>

#include "lookup.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tollimer::Bytes body(data, data + size);
  const tollimer::Text record = tollimer::BytesToText(body);
  const tollimer::Text nickname = tollimer::ExtractNickname(record);
  if (nickname.size() > record.size() || record.view().find(nickname.view()) == std::string_view::npos) {
    std::abort();
  }
  return 0;
}
