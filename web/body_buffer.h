// Storage for a response body that may fail without ending the program: a
// failed operator new is fatal in this program, so the body grows with
// std::malloc/std::realloc, and when memory runs out the fetch keeps what it
// has received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "text.h"

namespace tollimer {

struct FreeWithStdFree {
  void operator()(void* block) const { std::free(block); }
};
// A block from std::malloc; null when none could be had.
using MallocBlock = std::unique_ptr<std::uint8_t, FreeWithStdFree>;

inline MallocBlock AllocateBlock(std::size_t size) {
  return MallocBlock(static_cast<std::uint8_t*>(std::malloc(size)));
}

// A growing buffer of received bytes, in arrival order, never longer than its
// limit.
class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t limit) : limit_(limit) {}

  // Appends the bytes, or as many of them as the limit allows. False when not
  // all of them were kept (the limit is reached or memory ran out): the
  // caller stops reading then.
  bool Append(const std::uint8_t* data, std::size_t count);

  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return block_.get(); }
  // A copy of the bytes received, zero bytes included.
  Bytes ToBytes() const { return Bytes(data(), data() + size_); }

 private:
  bool Reserve(std::size_t needed);

  std::size_t limit_;
  MallocBlock block_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tollimer
