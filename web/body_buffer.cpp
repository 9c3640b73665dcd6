#include "body_buffer.h"

#include <algorithm>
#include <cstring>

namespace tollimer {

bool BodyBuffer::Append(const std::uint8_t* data, std::size_t count) {
  const std::size_t room = limit_ - size_;
  const std::size_t kept = std::min(count, room);
  if (kept > 0) {
    if (!Reserve(size_ + kept)) return false;
    std::memcpy(block_.get() + size_, data, kept);
    size_ += kept;
  }
  return kept == count;
}

bool BodyBuffer::Reserve(std::size_t needed) {
  if (needed <= capacity_) return true;
  // Doubling keeps the copies of a large body few; when the doubled block
  // cannot be had, the exact size still may.
  std::size_t wanted = std::min(std::max(needed, capacity_ * 2), limit_);
  void* grown = std::realloc(block_.get(), wanted);
  if (grown == nullptr && wanted > needed) {
    wanted = needed;
    grown = std::realloc(block_.get(), wanted);
  }
  if (grown == nullptr) return false;  // the old block is still ours, unchanged
  block_.release();
  block_.reset(static_cast<std::uint8_t*>(grown));
  capacity_ = wanted;
  return true;
}

}  // namespace tollimer
