// PNG through libpng's simplified reading interface, into 8-bit BGRA with
// straight alpha. Blending with the background happens when the box paints
// (BlendOver), since the background colour is the system's, read then.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <png.h>

#include "decoders.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

DecodeError ErrorOf(const png_image& image) {
  // The simplified interface reports only a message; a short file shows as
  // one of these.
  static const char* const kTruncatedMessages[] = {"end of data", "Not enough image data", "Read Error"};
  for (const char* text : kTruncatedMessages) {
    if (std::strstr(image.message, text) != nullptr) return DecodeError::kTruncated;
  }
  return DecodeError::kCorrupt;
}

// Whether the file is Adam7-interlaced with 16-bit samples: the simplified
// interface gets such files wrong when it reduces them to 8 bits itself
// (libpng 1.6 since its fix of png_image_finish_read's buffer overflow: rows
// of earlier passes are lost), so they are read as 16-bit linear light and
// reduced here. The header is the first chunk, at a fixed place, and has been
// read by libpng already.
bool Interlaced16Bit(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kBitDepth = 24, kInterlace = 28;
  return size > kInterlace && data[kBitDepth] == 16 && data[kInterlace] == 1;
}

// 16-bit linear light with premultiplied alpha (libpng's linear format) to
// 8-bit sRGB with straight alpha, rounded. libpng takes sRGB as a power of
// 2.2 (its PNG_DEFAULT_sRGB) both ways, so that is undone here.
std::uint8_t SrgbByte(double linear) {
  return static_cast<std::uint8_t>(std::lround(std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2) * 255));
}

void LinearToBgra(const std::uint16_t* rgba, std::size_t pixels, std::uint8_t* bgra) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4, bgra += 4) {
    const unsigned alpha = rgba[3];
    bgra[3] = static_cast<std::uint8_t>((alpha * 255u + 32767u) / 65535u);
    for (int channel = 0; channel < 3; ++channel) {
      bgra[2 - channel] = alpha == 0 ? 0 : SrgbByte(double(rgba[channel]) / alpha);
    }
  }
}

// The length of the signature and the whole chunks that follow it, up to
// IEND. libpng allocates a text chunk's declared length before it reads the
// chunk, so a few bytes that claim a 2 GB chunk would cost 2 GB; handed only
// the chunks that are really there, it never asks for more than the file's
// size. A file cut inside a chunk ends before that chunk either way, so what
// shows is the same.
std::size_t WholeChunksSize(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kSignature = 8, kHeaderAndCrc = 12;
  std::size_t end = std::min(size, kSignature);
  while (size - end >= kHeaderAndCrc) {
    const std::uint8_t* chunk = data + end;
    const std::uint32_t length = std::uint32_t{chunk[0]} << 24 | std::uint32_t{chunk[1]} << 16 |
                                 std::uint32_t{chunk[2]} << 8 | chunk[3];
    if (length > size - end - kHeaderAndCrc) break;
    end += kHeaderAndCrc + length;
    if (std::memcmp(chunk + 4, "IEND", 4) == 0) break;
  }
  return end;
}

}  // namespace

DecodeError DecodePng(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  size = WholeChunksSize(data, size);
  if (!png_image_begin_read_from_memory(&image, data, size)) return ErrorOf(image);

  PixelBudget budget;
  PixelStorage pixels, linear;
  const bool readLinear = Interlaced16Bit(data, size);
  DecodeError error = budget.Allocate(image.width, image.height, pixels);
  if (error == DecodeError::kNone && readLinear) {
    error = budget.AllocateScratch(std::size_t{image.width} * image.height * 8, linear);
  }
  if (error != DecodeError::kNone) {
    png_image_free(&image);
    return error;
  }
  image.format = readLinear ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_BGRA;
  // Without gAMA, sRGB, iCCP or cHRM the simplified interface takes 16-bit
  // samples as linear light, and the picture then shows too light; browsers
  // take every such file as sRGB.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!png_image_finish_read(&image, nullptr, readLinear ? linear.get() : pixels.get(), 0, nullptr)) {
    return ErrorOf(image);
  }
  if (readLinear) {
    LinearToBgra(reinterpret_cast<const std::uint16_t*>(linear.get()), std::size_t{image.width} * image.height,
                 pixels.get());
  }
  SetSingleFrame(picture, image.width, image.height, std::move(pixels));
  return DecodeError::kNone;
}

}  // namespace tollimer::picture
