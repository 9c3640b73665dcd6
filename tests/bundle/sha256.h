// SHA-256 of a file's bytes, for the report's line on the program under
// test: the same figure as the release's SHA256SUMS. Our own code rather
// than the system's cryptography, so that the report does not depend on
// which providers a Windows installation has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tollimer::bundle {

class Sha256 {
 public:
  Sha256();
  void Add(const void* bytes, std::size_t size);
  // The digest in lower-case hex; the object is spent afterwards.
  std::string HexDigest();

 private:
  void Block(const std::uint8_t* block);

  std::uint32_t state_[8];
  std::uint8_t pending_[64];
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

}  // namespace tollimer::bundle
