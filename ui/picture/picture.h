// Pictures decoded from untrusted bytes: the format is picked by the first
// eight bytes, and every decoder checks each length, offset, index and
// dimension against the bytes it has. A malformed, hostile or oversized
// input gives an error and an empty picture, never a crash.
//
// Nothing here includes a platform header: it builds, tests and fuzzes
// natively, and the picture box draws what it produces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tollimer::picture {

enum class Format { kNone, kBmp, kJpeg, kPng, kGif, kIco, kCur, kPcx };

// Why a decode gave no picture. The box shows nothing for all of them alike;
// tests tell them apart.
enum class DecodeError {
  kNone,
  kNotAPicture,   // fewer than eight bytes, or no format matches them
  kTruncated,     // the bytes end before the picture does
  kCorrupt,       // a bad header, offset, palette index or code
  kUnsupported,   // a valid variant that is not shown (compressed bitmap, CMYK, ...)
  kTooLarge,      // past the size limits, or memory is short
};

// Pixel storage comes from std::malloc: a failed operator new ends the
// program, while a picture too large to allocate must only show nothing.
struct FreeDeleter {
  void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
};
using PixelStorage = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// One whole image of the picture's size: width * height pixels, rows top-down,
// each pixel blue, green, red, alpha (straight, not premultiplied).
struct Frame {
  PixelStorage bgra;
  std::uint32_t delayMs = 0;  // how long an animation shows this frame; 0 for a still picture
};

// A still picture has one frame. An animated GIF has one fully composed frame
// per image of the file (disposal already applied), to be shown in turn and
// then from the start again. Icons and cursors carry their mask as alpha 0.
struct Picture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Frame> frames;

  bool empty() const { return frames.empty(); }
  bool animated() const { return frames.size() > 1; }
};

// The format that the first eight bytes announce; kNone for fewer than eight.
Format DetectFormat(const std::uint8_t* data, std::size_t size);

// Detects and decodes. On failure the picture is left empty.
DecodeError DecodePicture(const std::uint8_t* data, std::size_t size, Picture& picture);

// Writes the frame blended over an opaque background colour (a COLORREF,
// 0x00BBGGRR) by each pixel's alpha into destination: width * height * 4
// bytes, rows top-down, blue, green, red, 255 (the bits of a top-down 32-bit
// DIB section).
void BlendOver(const Picture& picture, std::size_t frameIndex, std::uint32_t backgroundColorRef,
               std::uint8_t* destination);

}  // namespace tollimer::picture
