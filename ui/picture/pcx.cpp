// PCX, run-length encoded: 256 colours (8 bits, one plane, the palette in
// the last 769 bytes after a 0x0C marker), two colours (version 3, 1 bit,
// one plane: version 3 files carry no palette, so 0 is black and 1 white),
// and true colour (8 bits in three planes of red, green and blue per row),
// which the same header announces and many writers produce.
#include <algorithm>
#include <cstring>

#include "byte_reader.h"
#include "decoders.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = 769;  // the marker and 256 RGB triples
constexpr std::uint8_t kPaletteMarker = 0x0C;

struct Header {
  std::uint8_t manufacturer, version, encoding, bitsPerPixel;
  std::uint16_t xMin, yMin, xMax, yMax;
  std::uint8_t planes;
  std::uint16_t bytesPerLine;
};

// Run-length decoding: a byte with both top bits set repeats the next byte
// (its low six bits) times; any other byte stands for itself. Runs may cross
// the end of a row.
class RunDecoder {
 public:
  RunDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Fill(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
      if (runLeft_ == 0) {
        if (position_ >= size_) return false;
        const std::uint8_t byte = data_[position_++];
        if ((byte & 0xC0) != 0xC0) {
          *out++ = byte;
          --count;
          continue;
        }
        if (position_ >= size_) return false;
        runLeft_ = byte & 0x3F;
        runValue_ = data_[position_++];
        continue;
      }
      const std::size_t part = std::min<std::size_t>(runLeft_, count);
      std::memset(out, runValue_, part);
      out += part;
      count -= part;
      runLeft_ -= static_cast<unsigned>(part);
    }
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  unsigned runLeft_ = 0;
  std::uint8_t runValue_ = 0;
};

void Store(std::uint8_t* pixel, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
  pixel[0] = blue;
  pixel[1] = green;
  pixel[2] = red;
  pixel[3] = 255;
}

}  // namespace

DecodeError DecodePcx(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  ByteReader reader(data, size);
  Header h{};
  h.manufacturer = reader.u8();
  h.version = reader.u8();
  h.encoding = reader.u8();
  h.bitsPerPixel = reader.u8();
  h.xMin = reader.u16le();
  h.yMin = reader.u16le();
  h.xMax = reader.u16le();
  h.yMax = reader.u16le();
  reader.skip(4 + 48 + 1);  // resolution, 16-colour palette, reserved
  h.planes = reader.u8();
  h.bytesPerLine = reader.u16le();
  reader.seek(kHeaderSize);
  if (reader.failed()) return DecodeError::kTruncated;
  if (h.manufacturer != 0x0A || h.encoding != 1) return DecodeError::kCorrupt;

  const bool paletted = h.bitsPerPixel == 8 && h.planes == 1 && h.version <= 5;
  const bool trueColor = h.bitsPerPixel == 8 && h.planes == 3 && h.version <= 5;
  const bool twoColor = h.bitsPerPixel == 1 && h.planes == 1 && h.version == 3;
  if (!paletted && !trueColor && !twoColor) return DecodeError::kUnsupported;
  if (h.xMax < h.xMin || h.yMax < h.yMin) return DecodeError::kCorrupt;
  const std::uint32_t width = h.xMax - h.xMin + 1u, height = h.yMax - h.yMin + 1u;
  std::size_t pixelBytes = 0;
  if (const DecodeError error = CheckPictureSize(width, height, pixelBytes); error != DecodeError::kNone) {
    return error;
  }
  const std::uint32_t pixelBytesPerLine = (width * h.bitsPerPixel + 7) / 8;
  if (h.bytesPerLine < pixelBytesPerLine) return DecodeError::kCorrupt;

  std::size_t dataEnd = size;
  std::uint32_t palette[256];
  if (paletted) {
    if (size < kHeaderSize + kPaletteSize) return DecodeError::kTruncated;
    dataEnd = size - kPaletteSize;
    if (data[dataEnd] != kPaletteMarker) return DecodeError::kCorrupt;
    const std::uint8_t* rgb = data + dataEnd + 1;
    for (unsigned i = 0; i < 256; ++i, rgb += 3) {
      palette[i] = std::uint32_t{rgb[2]} | std::uint32_t{rgb[1]} << 8 | std::uint32_t{rgb[0]} << 16 | 0xFF000000u;
    }
  }

  PixelBudget budget;
  PixelStorage pixels, line;
  const std::size_t lineBytes = std::size_t{h.bytesPerLine} * h.planes;
  if (const DecodeError error = budget.Allocate(width, height, pixels); error != DecodeError::kNone) return error;
  if (const DecodeError error = budget.AllocateScratch(lineBytes, line); error != DecodeError::kNone) return error;

  RunDecoder runs(data + kHeaderSize, dataEnd - kHeaderSize);
  std::uint8_t* out = pixels.get();
  for (std::uint32_t y = 0; y < height; ++y) {
    if (!runs.Fill(line.get(), lineBytes)) return DecodeError::kTruncated;
    const std::uint8_t* in = line.get();
    if (paletted) {
      for (std::uint32_t x = 0; x < width; ++x, out += 4) std::memcpy(out, &palette[in[x]], 4);
    } else if (trueColor) {
      const std::uint8_t *red = in, *green = in + h.bytesPerLine, *blue = in + 2 * std::size_t{h.bytesPerLine};
      for (std::uint32_t x = 0; x < width; ++x, out += 4) Store(out, blue[x], green[x], red[x]);
    } else {
      for (std::uint32_t x = 0; x < width; ++x, out += 4) {
        const std::uint8_t level = (in[x / 8] >> (7 - x % 8) & 1) ? 255 : 0;
        Store(out, level, level, level);
      }
    }
  }
  SetSingleFrame(picture, width, height, std::move(pixels));
  return DecodeError::kNone;
}

}  // namespace tollimer::picture
