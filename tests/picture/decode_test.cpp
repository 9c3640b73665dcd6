// Every fixture decodes to the pixels an independent decoder makes of the
// same file: ImageMagick (its reference written by make-fixtures.sh) for the
// formats decoded here, stb_image for PNG and JPEG.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstring>

#include "picture.h"
#include "picture_test_support.h"

namespace tollimer::picture::testing {
namespace {

struct ReferenceCase {
  const char* file;
  std::int32_t width, height;
  std::vector<std::uint32_t> delaysMs;  // one per frame
};

const ReferenceCase kReferenceCases[] = {
    {"bmp-1bit.bmp", 23, 17, {0}},
    {"bmp-4bit.bmp", 23, 17, {0}},
    {"bmp-8bit.bmp", 23, 17, {0}},
    {"bmp-24bit.bmp", 23, 17, {0}},
    {"bmp-24bit-topdown.bmp", 23, 17, {0}},
    {"bmp-32bit.bmp", 23, 17, {0}},           // reserved fourth byte: opaque
    {"bmp-32bit-alpha.bmp", 21, 13, {0}},     // bit fields with an alpha mask
    {"bmp-core.bmp", 23, 17, {0}},            // the 12-byte core header, three-byte colours
    {"gif-still.gif", 23, 17, {100}},
    {"gif-interlaced.gif", 23, 17, {100}},
    // Disposal none, background, previous, none; a delay of 0 plays as 100 ms.
    {"gif-animated.gif", 24, 20, {200, 50, 100, 300}},
    {"ico-sizes.ico", 32, 32, {0}},           // 48, 32, 16: the 32 one
    {"ico-32bit-alpha.ico", 21, 13, {0}},
    {"ico-4bit-mask.ico", 21, 13, {0}},
    {"ico-8bit-mask.ico", 23, 17, {0}},
    {"ico-png.ico", 21, 13, {0}},
    {"cur-4bit-mask.cur", 21, 13, {0}},
    {"pcx-1bit.pcx", 23, 17, {0}},
    {"pcx-8bit.pcx", 23, 17, {0}},
    {"pcx-24bit.pcx", 23, 17, {0}},
};

TEST(DecodeTest, MatchesImageMagickPixelForPixel) {
  for (const ReferenceCase& c : kReferenceCases) {
    SCOPED_TRACE(c.file);
    const Bytes file = Fixture(c.file);
    const std::string name = c.file;
    const Bytes reference = Fixture(name.substr(0, name.rfind('.')) + ".rgba");
    Picture picture;
    ASSERT_EQ(DecodePicture(file.data(), file.size(), picture), DecodeError::kNone);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    const std::size_t frameBytes = std::size_t(c.width) * c.height * 4;
    ASSERT_EQ(reference.size(), frameBytes * c.delaysMs.size());
    ASSERT_EQ(picture.frames.size(), c.delaysMs.size());
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
      EXPECT_EQ(picture.frames[i].delayMs, c.delaysMs[i]) << "frame " << i;
      EXPECT_TRUE(FrameMatches(picture, i, reference.data() + frameBytes * i));
    }
  }
}

struct StbCase {
  const char* file;
  int tolerance;  // JPEG decoders round their transforms and upsampling differently
};

const StbCase kStbCases[] = {
    {"png-rgba.png", 0},         {"png-rgb.png", 0},          {"png-gray.png", 0},
    {"png-palette-trns.png", 0}, {"png-interlaced.png", 0},   {"jpeg-color.jpg", 3},
    {"jpeg-gray.jpg", 1},        {"jpeg-progressive.jpg", 3},
};

TEST(DecodeTest, MatchesStbImage) {
  for (const StbCase& c : kStbCases) {
    SCOPED_TRACE(c.file);
    const Bytes file = Fixture(c.file);
    int width = 0, height = 0, channels = 0;
    stbi_uc* reference = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    ASSERT_NE(reference, nullptr);
    Picture picture;
    EXPECT_EQ(DecodePicture(file.data(), file.size(), picture), DecodeError::kNone);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    if (picture.width == width && picture.height == height) {
      EXPECT_TRUE(FrameMatches(picture, 0, reference, c.tolerance));
    }
    stbi_image_free(reference);
  }
}

TEST(DecodeTest, ValidVariantsThatAreNotShownAreUnsupported) {
  for (const char* file : {"bmp-rle8.bmp", "bmp-16bit.bmp", "jpeg-cmyk.jpg"}) {
    SCOPED_TRACE(file);
    const Bytes bytes = Fixture(file);
    Picture picture;
    EXPECT_EQ(DecodePicture(bytes.data(), bytes.size(), picture), DecodeError::kUnsupported);
    EXPECT_TRUE(picture.empty());
  }
}

TEST(DecodeTest, Gif87aDecodesLikeGif89a) {
  Bytes gif = Fixture("gif-still.gif");
  Picture as89a, as87a;
  ASSERT_EQ(DecodePicture(gif.data(), gif.size(), as89a), DecodeError::kNone);
  gif[4] = '7';
  ASSERT_EQ(DecodePicture(gif.data(), gif.size(), as87a), DecodeError::kNone);
  EXPECT_EQ(std::memcmp(as87a.frames[0].bgra.get(), as89a.frames[0].bgra.get(), 23 * 17 * 4), 0);
}

}  // namespace
}  // namespace tollimer::picture::testing
