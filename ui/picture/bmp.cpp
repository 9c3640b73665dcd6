// BMP files and the bitmaps inside icons: uncompressed 1, 4 and 8 bits per
// pixel with a colour table, 24 and 32 bits per pixel. Compressed bitmaps are
// not shown; 32-bit bit fields are accepted when they only spell out the
// ordinary layout, since many writers declare them that way.
#include <cstring>

#include "byte_reader.h"
#include "decoders.h"
#include "dib.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionBitFields = 3;

// What the fourth byte of a 32-bit pixel means.
enum class AlphaUse {
  kIgnored,   // reserved, as GDI draws it
  kStraight,  // declared by an alpha mask
  kIcon,      // alpha when any pixel has some, else the AND mask decides
};

struct Dib {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool topDown = false;
  unsigned bitsPerPixel = 0;
  AlphaUse alpha = AlphaUse::kIgnored;
  std::uint32_t palette[256] = {};
  std::uint32_t paletteSize = 0;
  std::size_t stride = 0;      // bytes per row, padded to four
  std::size_t rowBytes = 0;    // bytes per row that hold pixels
};

std::uint32_t Bgra(std::uint8_t blue, std::uint8_t green, std::uint8_t red, std::uint8_t alpha) {
  return std::uint32_t{blue} | std::uint32_t{green} << 8 | std::uint32_t{red} << 16 | std::uint32_t{alpha} << 24;
}

void Store(std::uint8_t* pixel, std::uint32_t bgra) { std::memcpy(pixel, &bgra, 4); }

// Reads the info header and the colour table that follows it. heightDivisor
// is 2 for icons, whose height counts the AND mask too.
DecodeError ReadHeader(ByteReader& reader, unsigned heightDivisor, AlphaUse alpha32, Dib& dib) {
  const std::size_t headerStart = reader.position();
  const std::uint32_t headerSize = reader.u32le();
  if (reader.failed()) return DecodeError::kTruncated;
  std::int64_t width = 0, height = 0;
  unsigned planes = 0;
  std::uint32_t compression = kCompressionNone, colorsUsed = 0;
  std::uint32_t masks[4] = {};
  if (headerSize == kCoreHeaderSize) {
    width = reader.u16le();
    height = reader.u16le();
    planes = reader.u16le();
    dib.bitsPerPixel = reader.u16le();
  } else if (headerSize >= kInfoHeaderSize) {
    width = reader.i32le();
    height = reader.i32le();
    planes = reader.u16le();
    dib.bitsPerPixel = reader.u16le();
    compression = reader.u32le();
    reader.skip(12);  // image size and resolution: not needed
    colorsUsed = reader.u32le();
    reader.skip(4);
    if (headerSize >= kInfoHeaderSize + 16) {
      for (std::uint32_t& mask : masks) mask = reader.u32le();
    } else if (headerSize >= kInfoHeaderSize + 12) {
      for (int i = 0; i < 3; ++i) masks[i] = reader.u32le();
    }
    // Later header versions add fields that nothing here needs.
    reader.skip(headerSize - (reader.position() - headerStart));
    if (headerSize == kInfoHeaderSize && compression == kCompressionBitFields) {
      for (int i = 0; i < 3; ++i) masks[i] = reader.u32le();
    }
  } else {
    return DecodeError::kCorrupt;
  }
  if (reader.failed()) return DecodeError::kTruncated;

  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return DecodeError::kCorrupt;
  dib.topDown = height < 0;
  if (dib.topDown) height = -height;
  if (heightDivisor > 1 && (dib.topDown || height % heightDivisor != 0)) return DecodeError::kCorrupt;
  height /= heightDivisor;
  dib.width = static_cast<std::uint32_t>(width);
  dib.height = static_cast<std::uint32_t>(height);

  switch (dib.bitsPerPixel) {
    case 1: case 4: case 8: case 24: case 32: break;
    case 16: return DecodeError::kUnsupported;
    default: return DecodeError::kCorrupt;
  }
  dib.alpha = dib.bitsPerPixel == 32 ? alpha32 : AlphaUse::kIgnored;
  if (compression == kCompressionBitFields) {
    const bool ordinaryLayout =
        dib.bitsPerPixel == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF;
    if (!ordinaryLayout) return DecodeError::kUnsupported;
    if (masks[3] == 0xFF000000 && dib.alpha == AlphaUse::kIgnored) dib.alpha = AlphaUse::kStraight;
  } else if (compression != kCompressionNone) {
    return DecodeError::kUnsupported;
  }

  std::size_t bytes = 0;
  if (const DecodeError error = CheckPictureSize(dib.width, dib.height, bytes); error != DecodeError::kNone) {
    return error;
  }
  const std::uint64_t rowBits = std::uint64_t{dib.width} * dib.bitsPerPixel;
  dib.stride = static_cast<std::size_t>((rowBits + 31) / 32 * 4);
  dib.rowBytes = static_cast<std::size_t>((rowBits + 7) / 8);

  if (dib.bitsPerPixel <= 8) {
    dib.paletteSize = colorsUsed != 0 ? colorsUsed : 1u << dib.bitsPerPixel;
  } else {
    dib.paletteSize = colorsUsed;  // an optional table of favoured colours: skipped
  }
  if (dib.paletteSize > 256) return DecodeError::kCorrupt;
  const bool core = headerSize == kCoreHeaderSize;
  for (std::uint32_t i = 0; i < dib.paletteSize; ++i) {
    const std::uint8_t blue = reader.u8(), green = reader.u8(), red = reader.u8();
    if (!core) reader.skip(1);
    dib.palette[i] = Bgra(blue, green, red, 255);
  }
  if (dib.bitsPerPixel > 8) dib.paletteSize = 0;
  return reader.failed() ? DecodeError::kTruncated : DecodeError::kNone;
}

// Fails unless the rows at offset are all there; the padding of the last row
// may be missing.
DecodeError CheckRows(const Dib& dib, std::size_t size, std::size_t offset, std::size_t stride,
                      std::size_t rowBytes) {
  if (offset > size) return DecodeError::kTruncated;
  const std::uint64_t needed = std::uint64_t{stride} * (dib.height - 1) + rowBytes;
  return needed > size - offset ? DecodeError::kTruncated : DecodeError::kNone;
}

DecodeError ConvertRow(const Dib& dib, const std::uint8_t* row, std::uint8_t* out) {
  const std::uint32_t width = dib.width;
  switch (dib.bitsPerPixel) {
    case 8:
      for (std::uint32_t x = 0; x < width; ++x) {
        if (row[x] >= dib.paletteSize) return DecodeError::kCorrupt;
        Store(out + 4 * std::size_t{x}, dib.palette[row[x]]);
      }
      break;
    case 1:
    case 4: {
      const unsigned bits = dib.bitsPerPixel, perByte = 8 / bits, mask = (1u << bits) - 1;
      for (std::uint32_t x = 0; x < width; ++x) {
        const unsigned shift = 8 - bits * (x % perByte + 1);
        const unsigned index = row[x / perByte] >> shift & mask;
        if (index >= dib.paletteSize) return DecodeError::kCorrupt;
        Store(out + 4 * std::size_t{x}, dib.palette[index]);
      }
      break;
    }
    case 24:
      for (std::uint32_t x = 0; x < width; ++x, row += 3, out += 4) Store(out, Bgra(row[0], row[1], row[2], 255));
      break;
    case 32:
      if (dib.alpha == AlphaUse::kIgnored) {
        for (std::uint32_t x = 0; x < width; ++x, row += 4, out += 4) Store(out, Bgra(row[0], row[1], row[2], 255));
      } else {
        std::memcpy(out, row, std::size_t{width} * 4);
      }
      break;
  }
  return DecodeError::kNone;
}

DecodeError ConvertRows(const Dib& dib, const std::uint8_t* rows, std::uint8_t* pixels) {
  const std::size_t outStride = std::size_t{dib.width} * 4;
  for (std::uint32_t y = 0; y < dib.height; ++y) {
    const std::uint32_t outY = dib.topDown ? y : dib.height - 1 - y;
    const DecodeError error = ConvertRow(dib, rows + dib.stride * y, pixels + outStride * outY);
    if (error != DecodeError::kNone) return error;
  }
  return DecodeError::kNone;
}

bool AnyAlpha(const std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (pixels[4 * i + 3] != 0) return true;
  }
  return false;
}

// AND mask: a set bit leaves the background showing. Without any alpha in
// the colour rows, every other pixel is opaque.
void ApplyMask(const Dib& dib, const std::uint8_t* maskRows, std::size_t maskStride, std::uint8_t* pixels) {
  const bool keepAlpha = dib.alpha == AlphaUse::kIcon && AnyAlpha(pixels, std::size_t{dib.width} * dib.height);
  for (std::uint32_t y = 0; y < dib.height; ++y) {
    const std::uint8_t* maskRow = maskRows + maskStride * y;
    std::uint8_t* out = pixels + std::size_t{dib.width} * 4 * (dib.height - 1 - y);
    for (std::uint32_t x = 0; x < dib.width; ++x) {
      const bool transparent = maskRow[x / 8] >> (7 - x % 8) & 1;
      if (transparent) {
        out[4 * x + 3] = 0;
      } else if (!keepAlpha) {
        out[4 * x + 3] = 255;
      }
    }
  }
}

// Converts rows already checked against the bytes, and the AND mask of an
// icon when there is one.
DecodeError MakePicture(const Dib& dib, const std::uint8_t* rows, const std::uint8_t* maskRows, std::size_t maskStride,
                        Picture& picture) {
  PixelBudget budget;
  PixelStorage pixels;
  if (const DecodeError error = budget.Allocate(dib.width, dib.height, pixels); error != DecodeError::kNone) {
    return error;
  }
  if (const DecodeError error = ConvertRows(dib, rows, pixels.get()); error != DecodeError::kNone) return error;
  if (maskRows != nullptr) ApplyMask(dib, maskRows, maskStride, pixels.get());
  SetSingleFrame(picture, dib.width, dib.height, std::move(pixels));
  return DecodeError::kNone;
}

}  // namespace

DecodeError DecodeBmpBitmap(const std::uint8_t* data, std::size_t size, std::size_t pixelOffset, Picture& picture) {
  ByteReader reader(data, size);
  reader.seek(kFileHeaderSize);
  Dib dib;
  if (const DecodeError error = ReadHeader(reader, 1, AlphaUse::kIgnored, dib); error != DecodeError::kNone) {
    return error;
  }
  // The colour table ends where the rows may begin at the earliest.
  if (pixelOffset < reader.position()) return DecodeError::kCorrupt;
  if (const DecodeError error = CheckRows(dib, size, pixelOffset, dib.stride, dib.rowBytes);
      error != DecodeError::kNone) {
    return error;
  }
  return MakePicture(dib, data + pixelOffset, nullptr, 0, picture);
}

DecodeError DecodeIconBitmap(const std::uint8_t* data, std::size_t size, Picture& picture) {
  ByteReader reader(data, size);
  Dib dib;
  if (const DecodeError error = ReadHeader(reader, 2, AlphaUse::kIcon, dib); error != DecodeError::kNone) {
    return error;
  }
  const std::size_t colorOffset = reader.position();
  const std::size_t maskStride = (std::size_t{dib.width} + 31) / 32 * 4;
  if (const DecodeError error = CheckRows(dib, size, colorOffset, dib.stride, dib.stride);
      error != DecodeError::kNone) {
    return error;
  }
  const std::size_t maskOffset = colorOffset + dib.stride * dib.height;
  if (const DecodeError error = CheckRows(dib, size, maskOffset, maskStride, (dib.width + 7) / 8);
      error != DecodeError::kNone) {
    return error;
  }
  return MakePicture(dib, data + colorOffset, data + maskOffset, maskStride, picture);
}

DecodeError DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  ByteReader reader(data, size);
  const std::uint8_t b = reader.u8(), m = reader.u8();
  reader.skip(8);  // the file size and two reserved words: often wrong, never needed
  const std::uint32_t pixelOffset = reader.u32le();
  if (reader.failed()) return DecodeError::kTruncated;
  if (b != 'B' || m != 'M') return DecodeError::kCorrupt;
  return DecodeBmpBitmap(data, size, pixelOffset, picture);
}

}  // namespace tollimer::picture
