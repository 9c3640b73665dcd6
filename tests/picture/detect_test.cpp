// The format comes from the first eight bytes alone, and the blend helper
// mixes a picture with the box's background by alpha.
#include <gtest/gtest.h>

#include <cmath>

#include "picture.h"
#include "picture_limits.h"

namespace tollimer::picture {
namespace {

TEST(DetectFormatTest, FirstEightBytes) {
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    Format expected;
  };
  const Case cases[] = {
      {"BMP", {'B', 'M', 0, 0, 0, 0, 0, 0}, Format::kBmp},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}, Format::kJpeg},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Format::kPng},
      {"GIF87a", {'G', 'I', 'F', '8', '7', 'a', 1, 0}, Format::kGif},
      {"GIF89a", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, Format::kGif},
      {"ICO", {0, 0, 1, 0, 1, 0, 32, 32}, Format::kIco},
      {"ICO with 300 images", {0, 0, 1, 0, 0x2C, 1, 32, 32}, Format::kIco},
      {"CUR", {0, 0, 2, 0, 2, 0, 32, 32}, Format::kCur},
      {"PCX 256 colours", {0x0A, 5, 1, 8, 0, 0, 0, 0}, Format::kPcx},
      {"PCX 256 colours, version 0", {0x0A, 0, 1, 8, 0, 0, 0, 0}, Format::kPcx},
      {"PCX 2 colours", {0x0A, 3, 1, 1, 0, 0, 0, 0}, Format::kPcx},
      {"seven bytes", {'B', 'M', 0, 0, 0, 0, 0}, Format::kNone},
      {"nothing", {}, Format::kNone},
      {"HTML", {'<', 'h', 't', 'm', 'l', '>', '\n', ' '}, Format::kNone},
      {"GIF88a", {'G', 'I', 'F', '8', '8', 'a', 1, 0}, Format::kNone},
      {"PNG without its first byte", {'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0}, Format::kNone},
      {"ICO without images", {0, 0, 1, 0, 0, 0, 32, 32}, Format::kNone},
      {"icon type 3", {0, 0, 3, 0, 1, 0, 32, 32}, Format::kNone},
      {"PCX version 6", {0x0A, 6, 1, 8, 0, 0, 0, 0}, Format::kNone},
      {"PCX not encoded", {0x0A, 5, 0, 8, 0, 0, 0, 0}, Format::kNone},
      {"PCX 2 colours, version 5", {0x0A, 5, 1, 1, 0, 0, 0, 0}, Format::kNone},
      {"PCX 4 bits", {0x0A, 5, 1, 4, 0, 0, 0, 0}, Format::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectFormat(c.bytes.data(), c.bytes.size()), c.expected) << c.label;
  }
  EXPECT_EQ(DetectFormat(nullptr, 100), Format::kNone);
}

TEST(DetectFormatTest, NoMatchIsNotAPicture) {
  const std::uint8_t html[] = "<html><body>404</body></html>";
  Picture picture;
  EXPECT_EQ(DecodePicture(html, sizeof html, picture), DecodeError::kNotAPicture);
  EXPECT_EQ(DecodePicture(nullptr, 0, picture), DecodeError::kNotAPicture);
  EXPECT_TRUE(picture.empty());
}

TEST(PictureSizeTest, LimitsInOnePlace) {
  std::size_t bytes = 0;
  EXPECT_EQ(CheckPictureSize(0, 5, bytes), DecodeError::kCorrupt);
  EXPECT_EQ(CheckPictureSize(5, 0, bytes), DecodeError::kCorrupt);
  EXPECT_EQ(CheckPictureSize(kMaxSide + 1, 1, bytes), DecodeError::kTooLarge);
  EXPECT_EQ(CheckPictureSize(1, kMaxSide + 1, bytes), DecodeError::kTooLarge);
  EXPECT_EQ(CheckPictureSize(kMaxSide, kMaxSide, bytes), DecodeError::kTooLarge);
  ASSERT_EQ(CheckPictureSize(kMaxSide, 100, bytes), DecodeError::kNone);
  EXPECT_EQ(bytes, std::size_t{kMaxSide} * 100 * 4);
}

TEST(BlendOverTest, MixesWithTheBackgroundByAlphaRounded) {
  // Every colour value and alpha over three backgrounds, against exact rounding.
  Picture picture;
  picture.width = 256;
  picture.height = 256;
  picture.frames.push_back(Frame{PixelStorage(static_cast<std::uint8_t*>(std::malloc(256 * 256 * 4))), 0});
  std::uint8_t* pixels = picture.frames[0].bgra.get();
  for (int value = 0; value < 256; ++value) {
    for (int alpha = 0; alpha < 256; ++alpha) {
      std::uint8_t* pixel = pixels + (value * 256 + alpha) * 4;
      pixel[0] = pixel[1] = pixel[2] = std::uint8_t(value);
      pixel[3] = std::uint8_t(alpha);
    }
  }
  std::vector<std::uint8_t> out(256 * 256 * 4);
  for (std::uint32_t colorRef : {0x00F0F0F0u, 0x00000000u, 0x00FF8001u}) {
    BlendOver(picture, 0, colorRef, out.data());
    const int background[3] = {int(colorRef >> 16 & 0xFF), int(colorRef >> 8 & 0xFF), int(colorRef & 0xFF)};
    for (int value = 0; value < 256; ++value) {
      for (int alpha = 0; alpha < 256; ++alpha) {
        const std::uint8_t* pixel = out.data() + (value * 256 + alpha) * 4;
        for (int channel = 0; channel < 3; ++channel) {
          const double exact = (value * alpha + background[channel] * (255 - alpha)) / 255.0;
          ASSERT_EQ(pixel[channel], int(std::lround(exact))) << value << " " << alpha << " " << channel;
        }
        ASSERT_EQ(pixel[3], 255);
      }
    }
  }
}

}  // namespace
}  // namespace tollimer::picture
