// Shared by the picture decoder tests: committed fixtures and their
// reference pixels, pixel comparison, and byte builders for hand-made files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "picture.h"

namespace tollimer::picture {
// Names the error in test failures.
void PrintTo(DecodeError error, std::ostream* out);
}  // namespace tollimer::picture

namespace tollimer::picture::testing {

using Bytes = std::vector<std::uint8_t>;

// A file of tests/picture/fixtures; fails the test when it is missing.
Bytes Fixture(const std::string& name);

// The picture box's background as Windows draws it by default (COLOR_BTNFACE, a COLORREF).
constexpr std::uint32_t kButtonFace = 0xF0F0F0;

// Compares one frame with RGBA reference pixels (straight alpha) as the
// picture box shows them: the frame through BlendOver, the reference blended
// here, both over the background colour. tolerance is the largest difference
// allowed in any channel.
::testing::AssertionResult BlendedFrameMatches(const Picture& picture, std::size_t frame, const std::uint8_t* rgba,
                                               std::uint32_t backgroundColorRef, int tolerance = 0);

// Little-endian byte writing, for building hostile files.
void PutU16(Bytes& bytes, unsigned value);
void PutU32(Bytes& bytes, std::uint32_t value);
void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more);
void SetU16(Bytes& bytes, std::size_t offset, unsigned value);
void SetU32(Bytes& bytes, std::size_t offset, std::uint32_t value);

// A bottom-up BITMAPINFOHEADER bitmap of 8 bits per pixel, every pixel of
// one palette index. iconHeight doubles the height and appends an AND mask
// that is all clear (opaque), as icons store them.
Bytes Dib8(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> paletteBgr, std::uint8_t index,
           bool icon);
// A BMP file around Dib8.
Bytes Bmp8(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> paletteBgr, std::uint8_t index);

// GIF pieces. Image data is written as LZW codes that never grow past the
// first code size, with a clear code often enough to keep it so.
struct GifImage {
  std::uint16_t x = 0, y = 0, width = 1, height = 1;
  std::vector<std::uint8_t> indices;       // width * height, row by row
  unsigned minCodeSize = 2;
  std::vector<std::uint32_t> localPalette;  // RGB values; empty for none
  bool interlaced = false;
};
GifImage MakeGifImage(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                      std::vector<std::uint8_t> indices);
Bytes GifHeader(std::uint16_t width, std::uint16_t height, std::vector<std::uint32_t> globalPalette);
void GifControl(Bytes& gif, unsigned disposal, unsigned delayHundredths, int transparentIndex = -1);
void GifAddImage(Bytes& gif, const GifImage& image);
// An image descriptor followed by the given raw codes (each of the given bit size).
void GifAddRawCodes(Bytes& gif, std::uint16_t width, std::uint16_t height, unsigned minCodeSize,
                    const std::vector<std::pair<unsigned, unsigned>>& codesAndSizes);

}  // namespace tollimer::picture::testing
