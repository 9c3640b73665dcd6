// Icons and cursors: one image of the file is shown, the first that is 32
// pixels wide with 16 colours or more, else the last. An image is a bitmap
// with its AND mask, or a whole PNG file.
#include <cstring>

#include "byte_reader.h"
#include "decoders.h"
#include "dib.h"

namespace tollimer::picture {

namespace {

constexpr std::size_t kDirectoryHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

struct Entry {
  std::uint8_t width;       // 0 stands for 256
  std::uint8_t colorCount;  // 0 stands for 256 or more
  std::uint32_t size;
  std::uint32_t offset;
};

Entry ReadEntry(ByteReader& reader) {
  Entry entry{};
  entry.width = reader.u8();
  reader.skip(1);  // height
  entry.colorCount = reader.u8();
  reader.skip(5);  // reserved, then planes and bit count (hot spot of a cursor)
  entry.size = reader.u32le();
  entry.offset = reader.u32le();
  return entry;
}

bool Preferred(const Entry& entry) { return entry.width == 32 && (entry.colorCount == 0 || entry.colorCount >= 16); }

}  // namespace

DecodeError DecodeIco(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  ByteReader reader(data, size);
  const std::uint16_t reserved = reader.u16le(), type = reader.u16le(), count = reader.u16le();
  if (reader.failed()) return DecodeError::kTruncated;
  if (reserved != 0 || (type != 1 && type != 2) || count == 0) return DecodeError::kCorrupt;

  Entry chosen{};
  for (unsigned i = 0; i < count; ++i) {
    chosen = ReadEntry(reader);
    if (reader.failed()) return DecodeError::kTruncated;
    if (Preferred(chosen)) break;
  }
  const std::size_t directoryEnd = kDirectoryHeaderSize + kEntrySize * count;
  if (chosen.offset < directoryEnd) return DecodeError::kCorrupt;
  if (chosen.offset > size || chosen.size > size - chosen.offset) return DecodeError::kTruncated;

  const std::uint8_t* image = data + chosen.offset;
  static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (chosen.size >= sizeof kPngSignature && std::memcmp(image, kPngSignature, sizeof kPngSignature) == 0) {
    return DecodePng(image, chosen.size, picture);
  }
  return DecodeIconBitmap(image, chosen.size, picture);
}

}  // namespace tollimer::picture
