/*
 * Picks a decoder from the first bytes of a file, and gives the decoders their memory and the
 * painter its blended pixels. DecodePicture empties the result, asks DetectFormat for the format
 * and passes the whole buffer to the matching decoder. The JPEG, PCX and PNG decoders call back
 * here: a PixelBudget local to each decode hands out storage against one running total, and
 * SetSingleFrame takes over the finished pixels. BlendOver runs later, on a decoded picture.
 */
#include "picture.h"

#include <cstring>

#include "decoders.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

// Each frame costs a little bookkeeping besides its pixels; counting it keeps
// an animation of a million one-pixel frames within the budget too.
constexpr std::size_t kFrameBookkeeping = 64;

// Reads length bytes unchecked; DetectFormat's eight-byte minimum covers the longest prefix, which
// is six.
bool StartsWith(const std::uint8_t* data, const char* prefix, std::size_t length) {
  return std::memcmp(data, prefix, length) == 0;
}

// Needs six readable bytes. The image count is little-endian, so bytes 3 and 1 give 259; a
// directory of zero images is no match.
bool IconDirectory(const std::uint8_t* data, std::uint8_t type) {
  const unsigned imageCount = data[4] | data[5] << 8;
  return data[0] == 0 && data[1] == 0 && data[2] == type && data[3] == 0 && imageCount >= 1;
}

}  // namespace

DecodeError CheckPictureSize(std::uint32_t width, std::uint32_t height, std::size_t& bytes) {
  if (width == 0 || height == 0) return DecodeError::kCorrupt;
  if (width > kMaxSide || height > kMaxSide) return DecodeError::kTooLarge;
  // Both sides are at most 2^14, so the product fits in 64 bits and, after
  // the limit check, in size_t of a 32-bit build.
  const std::uint64_t total = std::uint64_t{width} * height * 4;
  // The side limit alone is not enough: 16384 x 16384 would need 1 GB against the 256 MB allowed.
  // On any error bytes stays as it was.
  if (total > kMaxPictureBytes) return DecodeError::kTooLarge;
  bytes = static_cast<std::size_t>(total);
  return DecodeError::kNone;
}

DecodeError PixelBudget::Spend(std::size_t bytes) {
  // Subtracting cannot wrap, because spent_ never passes the limit, whereas spent_ + bytes could
  // overflow for a huge request.
  if (bytes > kMaxPictureBytes - spent_) return DecodeError::kTooLarge;
  spent_ += bytes;
  return DecodeError::kNone;
}

DecodeError PixelBudget::Allocate(std::uint32_t width, std::uint32_t height, PixelStorage& storage, bool zeroed) {
  std::size_t bytes = 0;
  if (const DecodeError error = CheckPictureSize(width, height, bytes); error != DecodeError::kNone) return error;
  // Charged before allocating and never given back, even if the allocation then fails or the
  // storage is freed early.
  if (const DecodeError error = Spend(bytes + kFrameBookkeeping); error != DecodeError::kNone) return error;
  storage.reset(static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes)));
  return storage ? DecodeError::kNone : DecodeError::kTooLarge;
}

DecodeError PixelBudget::AllocateScratch(std::size_t bytes, PixelStorage& storage) {
  if (const DecodeError error = Spend(bytes); error != DecodeError::kNone) return error;
  // malloc(0) may return null, which the next line would take for memory running out.
  storage.reset(static_cast<std::uint8_t*>(std::malloc(bytes ? bytes : 1)));
  return storage ? DecodeError::kNone : DecodeError::kTooLarge;
}

void SetSingleFrame(Picture& picture, std::uint32_t width, std::uint32_t height, PixelStorage pixels) {
  picture.width = static_cast<std::int32_t>(width);
  picture.height = static_cast<std::int32_t>(height);
  picture.frames.clear();
  picture.frames.push_back(Frame{std::move(pixels), 0});
}

Format DetectFormat(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < 8) return Format::kNone;
  if (StartsWith(data, "BM", 2)) return Format::kBmp;
  if (data[0] == 0xFF && data[1] == 0xD8) return Format::kJpeg;
  if (StartsWith(data, "\x89PNG", 4)) return Format::kPng;
  if (StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6)) return Format::kGif;
  if (IconDirectory(data, 1)) return Format::kIco;
  if (IconDirectory(data, 2)) return Format::kCur;
  // The same version and depth pairs that DecodePcx accepts; the plane count lies beyond the eight
  // bytes and is left to it.
  if (data[0] == 0x0A && data[2] == 1) {
    const std::uint8_t version = data[1], bitsPerPixel = data[3];
    if (version <= 5 && bitsPerPixel == 8) return Format::kPcx;
    if (version == 3 && bitsPerPixel == 1) return Format::kPcx;
  }
  return Format::kNone;
}

DecodeError DecodePicture(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  switch (DetectFormat(data, size)) {
    case Format::kBmp: return DecodeBmp(data, size, picture);
    case Format::kJpeg: return DecodeJpeg(data, size, picture);
    case Format::kPng: return DecodePng(data, size, picture);
    case Format::kGif: return DecodeGif(data, size, picture);
    case Format::kIco:
    case Format::kCur: return DecodeIco(data, size, picture);
    case Format::kPcx: return DecodePcx(data, size, picture);
    case Format::kNone: break;
  }
  return DecodeError::kNotAPicture;
}

void BlendOver(const Picture& picture, std::size_t frameIndex, std::uint32_t backgroundColorRef,
               std::uint8_t* destination) {
  if (frameIndex >= picture.frames.size()) return;
  const std::uint8_t* source = picture.frames[frameIndex].bgra.get();
  // A COLORREF has red in its low byte, so the shifts put blue first, matching the pixel order:
  // 0x00FF8000 gives 255, 128, 0.
  const unsigned background[3] = {backgroundColorRef >> 16 & 0xFF, backgroundColorRef >> 8 & 0xFF,
                                  backgroundColorRef & 0xFF};
  const std::size_t pixels = std::size_t(picture.width) * std::size_t(picture.height);
  for (std::size_t i = 0; i < pixels; ++i, source += 4, destination += 4) {
    const unsigned alpha = source[3];
    for (int channel = 0; channel < 3; ++channel) {
      // (x + 128) * 257 >> 16 is x / 255 rounded, for x up to 255 * 255.
      const unsigned mixed = source[channel] * alpha + background[channel] * (255 - alpha) + 128;
      // Source 200 at alpha 128 over background 100: 25600 + 12700 + 128 = 38428, times 257 and
      // shifted gives 150.
      destination[channel] = static_cast<std::uint8_t>((mixed * 257) >> 16);
    }
    destination[3] = 255;
  }
}

}  // namespace tollimer::picture
