// Bounded reading of little-endian file structures. A read past the end
// returns 0 and makes the reader fail for good, so a parser reads a whole
// header and checks failed() once instead of testing every field.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tollimer::picture {

class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t u8() { return Has(1) ? data_[position_++] : 0; }
  std::uint16_t u16le() {
    if (!Has(2)) return 0;
    const std::uint16_t value = static_cast<std::uint16_t>(data_[position_] | data_[position_ + 1] << 8);
    position_ += 2;
    return value;
  }
  std::uint32_t u32le() {
    if (!Has(4)) return 0;
    const std::uint32_t value = std::uint32_t{data_[position_]} | std::uint32_t{data_[position_ + 1]} << 8 |
                                std::uint32_t{data_[position_ + 2]} << 16 | std::uint32_t{data_[position_ + 3]} << 24;
    position_ += 4;
    return value;
  }
  std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
  void skip(std::size_t count) {
    if (Has(count)) position_ += count;
  }
  // The next count bytes, or nullptr when fewer remain.
  const std::uint8_t* bytes(std::size_t count) {
    if (!Has(count)) return nullptr;
    const std::uint8_t* start = data_ + position_;
    position_ += count;
    return start;
  }
  void seek(std::size_t offset) {
    if (offset > size_) failed_ = true;
    if (!failed_) position_ = offset;
  }

  bool failed() const { return failed_; }
  std::size_t position() const { return position_; }
  std::size_t remaining() const { return failed_ ? 0 : size_ - position_; }

 private:
  bool Has(std::size_t count) {
    if (failed_ || count > size_ - position_) failed_ = true;
    return !failed_;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace tollimer::picture
