// The decoders on one table of files written by common encoders: each
// decodes to the pixels an independent decoder makes of it, and cut short it
// shows nothing unless only its end is missing.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstring>

#include "picture.h"
#include "picture_test_support.h"

namespace tollimer::picture::testing {
namespace {

// The reference: ImageMagick's pixels in NAME.rgba for the formats decoded
// here, stb_image for PNG and JPEG (ImageMagick decodes those with the same
// libraries as the program).
bool ComparedWithStb(const std::string& file) {
  const std::string extension = file.substr(file.rfind('.') + 1);
  return extension == "png" || extension == "jpg";
}

struct ReferenceCase {
  const char* file;
  std::int32_t width, height;
  std::vector<std::uint32_t> delaysMs;  // one per frame
  // The largest difference in any channel: JPEG decoders round their
  // transforms and upsampling differently, and reduce 16-bit samples to 8
  // by rounding or by cutting.
  int tolerance = 0;
};

// Every variant the picture box shows, as common encoders write it:
// ImageMagick, Pillow (-pil-), libjpeg-turbo's cjpeg (-cjpeg-), and by hand
// where none writes the variant (make-fixtures.sh).
const ReferenceCase kReferenceCases[] = {
    // BMP: each bit depth, the core (12-byte), V3 (40) and V5 (124) headers, top-down rows.
    {"bmp-1bit.bmp", 23, 17, {0}},
    {"bmp-4bit.bmp", 23, 17, {0}},
    {"bmp-8bit.bmp", 23, 17, {0}},
    {"bmp-24bit.bmp", 23, 17, {0}},
    {"bmp-24bit-topdown.bmp", 23, 17, {0}},
    {"bmp-32bit.bmp", 23, 17, {0}},           // reserved fourth byte: opaque
    {"bmp-32bit-alpha.bmp", 21, 13, {0}},     // V5, bit fields with an alpha mask
    {"bmp-core.bmp", 23, 17, {0}},            // three-byte colours
    {"bmp-v5-24bit.bmp", 23, 17, {0}},
    {"bmp-v5-8bit.bmp", 23, 17, {0}},
    {"bmp-pil-1bit.bmp", 23, 17, {0}},
    {"bmp-pil-8bit-grey.bmp", 23, 17, {0}},
    {"bmp-pil-8bit.bmp", 23, 17, {0}},
    {"bmp-pil-24bit.bmp", 23, 17, {0}},
    // GIF: interlace, 87a, transparency; animations with frames at offsets,
    // each disposal, delays (0 plays as 100 ms).
    {"gif-still.gif", 23, 17, {100}},
    {"gif-interlaced.gif", 23, 17, {100}},
    {"gif-87a.gif", 23, 17, {100}},           // interlaced too, as Pillow writes it
    {"gif-transparent.gif", 21, 13, {100}},
    {"gif-animated.gif", 24, 20, {200, 50, 100, 300}},     // disposal 1, 2, 3, 1
    {"gif-pil-animated.gif", 26, 20, {70, 120, 40, 300}},  // disposal 0, 1, 2, 3
    // Icons: the image chosen among several sizes, bitmaps with an AND mask
    // or alpha, PNG images; cursors.
    {"ico-sizes.ico", 32, 32, {0}},           // 48, 32, 16: the 32 one
    {"ico-32bit-alpha.ico", 21, 13, {0}},
    {"ico-4bit-mask.ico", 21, 13, {0}},
    {"ico-8bit-mask.ico", 23, 17, {0}},
    {"ico-png.ico", 21, 13, {0}},
    {"ico-pil-png.ico", 32, 32, {0}},         // PNG images of 16, 32, 48
    {"cur-4bit-mask.cur", 21, 13, {0}},
    {"cur-im.cur", 21, 13, {0}},
    // PCX: 1 bit (version 3, no palette), 8 bits, 24 bits in three planes.
    {"pcx-1bit.pcx", 23, 17, {0}},
    {"pcx-8bit.pcx", 23, 17, {0}},
    {"pcx-24bit.pcx", 23, 17, {0}},
    {"pcx-pil-8bit-grey.pcx", 23, 17, {0}},
    {"pcx-pil-24bit.pcx", 23, 17, {0}},
    // PNG: each colour type and bit depth, transparency by alpha, palette
    // (tRNS) or one colour, interlace. 16-bit files carry no gAMA or sRGB
    // chunk: they are sRGB, as browsers take them.
    {"png-grey-1bit.png", 23, 17, {0}},
    {"png-grey-2bit.png", 23, 17, {0}},
    {"png-grey-4bit.png", 23, 17, {0}},
    {"png-grey-8bit.png", 23, 17, {0}},
    {"png-grey-16bit.png", 23, 17, {0}, 1},
    {"png-grey-trns.png", 23, 17, {0}},
    {"png-grey-alpha-8bit.png", 21, 13, {0}},
    {"png-grey-alpha-16bit.png", 21, 13, {0}, 1},
    {"png-rgb.png", 23, 17, {0}},
    {"png-rgb-16bit.png", 23, 17, {0}, 1},
    {"png-rgb-trns.png", 23, 17, {0}},
    {"png-rgba.png", 21, 13, {0}},
    {"png-rgba-16bit.png", 21, 13, {0}, 1},
    {"png-gray.png", 23, 17, {0}},            // a palette of greys
    {"png-palette-1bit.png", 23, 17, {0}},
    {"png-palette-2bit.png", 23, 17, {0}},
    {"png-palette-4bit.png", 23, 17, {0}},
    {"png-palette-trns.png", 21, 13, {0}},
    {"png-interlaced.png", 23, 17, {0}},
    {"png-interlaced-palette.png", 21, 13, {0}},
    {"png-interlaced-rgba-16bit.png", 21, 13, {0}, 1},
    {"png-pil-1bit.png", 23, 17, {0}},
    {"png-pil-grey-alpha.png", 21, 13, {0}},
    {"png-pil-grey-16bit.png", 23, 17, {0}, 1},
    {"png-pil-palette-trns.png", 21, 13, {0}},
    // JPEG: each sampling of the colour components, progressive, grey,
    // restart markers, one component per scan.
    {"jpeg-color.jpg", 23, 17, {0}, 2},       // 4:4:4
    {"jpeg-gray.jpg", 23, 17, {0}, 1},
    {"jpeg-progressive.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-1x1.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-2x1.jpg", 23, 17, {0}, 4},    // stb upsamples the last odd column its own way
    {"jpeg-cjpeg-1x2.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-2x2.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-4x1.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-progressive.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-grey.jpg", 23, 17, {0}, 1},
    {"jpeg-cjpeg-grey-progressive.jpg", 23, 17, {0}, 1},
    {"jpeg-cjpeg-restart.jpg", 23, 17, {0}, 2},
    {"jpeg-cjpeg-component-scans.jpg", 23, 17, {0}, 2},
    {"jpeg-pil-420.jpg", 23, 17, {0}, 2},
    {"jpeg-pil-progressive.jpg", 23, 17, {0}, 2},
};

// The reference's frames as RGBA, one after another; empty when it cannot be read.
Bytes ReferencePixels(const ReferenceCase& c, const Bytes& file) {
  const std::string name = c.file;
  if (!ComparedWithStb(name)) return Fixture(name.substr(0, name.rfind('.')) + ".rgba");
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
  if (pixels == nullptr) return {};
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  Bytes rgba(pixels, pixels + std::size_t(width) * height * 4);
  stbi_image_free(pixels);
  return rgba;
}

// The reference's alpha of every pixel, frame after frame. stb_image reduces
// 16-bit samples to 8 by cutting: for 16-bit PNGs the alpha is read at 16
// bits and rounded, as the box shows it.
Bytes ReferenceAlpha(const ReferenceCase& c, const Bytes& file, const Bytes& rgba) {
  Bytes alpha;
  if (ComparedWithStb(c.file) && stbi_is_16_bit_from_memory(file.data(), int(file.size()))) {
    int width = 0, height = 0, channels = 0;
    stbi_us* pixels = stbi_load_16_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return {};
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
      alpha.push_back(std::uint8_t((pixels[i * 4 + 3] * 255u + 32767u) / 65535u));
    }
    stbi_image_free(pixels);
    return alpha;
  }
  for (std::size_t i = 3; i < rgba.size(); i += 4) alpha.push_back(rgba[i]);
  return alpha;
}

::testing::AssertionResult AlphaMatches(const Picture& picture, std::size_t frame, const std::uint8_t* alpha) {
  const std::uint8_t* bgra = picture.frames[frame].bgra.get();
  for (std::size_t i = 0; i < std::size_t(picture.width) * picture.height; ++i) {
    if (bgra[i * 4 + 3] != alpha[i]) {
      return ::testing::AssertionFailure() << "frame " << frame << " pixel (" << i % picture.width << ","
                                           << i / picture.width << ") has alpha " << int(bgra[i * 4 + 3])
                                           << ", the reference " << int(alpha[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// Compared as the picture box shows them: blended over the button face, and
// alpha exactly (a level off hides in the blended colours, most of all near
// the background's).
TEST(DecodeTest, MatchesAnIndependentDecoderPixelForPixel) {
  for (const ReferenceCase& c : kReferenceCases) {
    SCOPED_TRACE(c.file);
    const Bytes file = Fixture(c.file);
    const Bytes reference = ReferencePixels(c, file);
    Picture picture;
    ASSERT_EQ(DecodePicture(file.data(), file.size(), picture), DecodeError::kNone);
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    const std::size_t frameBytes = std::size_t(c.width) * c.height * 4;
    ASSERT_EQ(reference.size(), frameBytes * c.delaysMs.size());
    ASSERT_EQ(picture.frames.size(), c.delaysMs.size());
    const Bytes alpha = ReferenceAlpha(c, file, reference);
    ASSERT_EQ(alpha.size(), frameBytes / 4 * c.delaysMs.size());
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
      EXPECT_EQ(picture.frames[i].delayMs, c.delaysMs[i]) << "frame " << i;
      EXPECT_TRUE(BlendedFrameMatches(picture, i, reference.data() + frameBytes * i, kButtonFace, c.tolerance));
      EXPECT_TRUE(AlphaMatches(picture, i, alpha.data() + frameBytes / 4 * i));
    }
  }
}

std::uint32_t U16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }
std::uint32_t U32Big(const Bytes& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | b.at(at + 1) << 16 | b.at(at + 2) << 8 | b.at(at + 3);
}

// How many frames a file cut to each length (0 to its size) shows by the
// rule that only its end may be missing; 0 where it must show nothing. Read
// from each format's structure:
// - JPEG: everything but the end marker (FF D9);
// - PNG: everything before the IEND chunk;
// - BMP: the last row in the file to its last pixel (its padding may go);
// - icons: the chosen image (the one of the picture's size) whole;
// - GIF: a file may stop between blocks after a complete image (no
//   trailer), or just before an image's terminator, showing the images so
//   far; a block cut in the middle shows nothing;
// - PCX: everything (the palette of 8-bit files is at the end).
std::vector<std::size_t> FramesShownByLength(const std::string& name, const Bytes& file, const Picture& whole) {
  std::vector<std::size_t> frames(file.size() + 1, 0);
  frames[file.size()] = whole.frames.size();
  const std::string format = name.substr(0, name.find('-'));
  auto showFrom = [&frames](std::size_t length) {
    for (std::size_t l = length; l < frames.size(); ++l) frames[l] = 1;
  };
  if (format == "jpeg") {
    EXPECT_TRUE(file.size() > 2 && file[file.size() - 2] == 0xFF && file.back() == 0xD9);
    showFrom(file.size() - 2);
  } else if (format == "png") {
    std::size_t at = 8;
    while (at + 8 <= file.size() && std::memcmp(&file[at + 4], "IEND", 4) != 0) at += 12 + U32Big(file, at);
    showFrom(at);
  } else if (format == "bmp") {
    const bool core = U32(file, 14) == 12;
    const std::uint32_t width = core ? U16(file, 18) : U32(file, 18), bits = U16(file, core ? 24 : 28);
    const std::uint32_t stride = (width * bits + 31) / 32 * 4;
    showFrom(U32(file, 10) + std::size_t(stride) * (whole.height - 1) + (width * bits + 7) / 8);
  } else if (format == "ico" || format == "cur") {
    for (std::size_t entry = 0; entry < U16(file, 4); ++entry) {
      const std::size_t at = 6 + 16 * entry;
      if ((file[at] == 0 ? 256 : file[at]) == whole.width) showFrom(U32(file, at + 12) + U32(file, at + 8));
    }
  } else if (format == "gif") {
    std::size_t at = 13, images = 0;
    if (file[10] & 0x80) at += 3 * (2u << (file[10] & 7));
    auto skipSubBlocks = [&file, &at] {
      while (file.at(at) != 0) at += 1 + file[at];
      return at++;  // the terminator's place
    };
    while (file.at(at) != 0x3B) {
      if (file[at] == 0x21) {
        at += 2;
        skipSubBlocks();
      } else {
        EXPECT_EQ(file[at], 0x2C);
        const std::uint8_t flags = file.at(at + 9);
        at += 10 + ((flags & 0x80) ? 3 * (2u << (flags & 7)) : 0) + 1;
        frames.at(skipSubBlocks()) = ++images;
      }
      if (images > 0) frames.at(at) = images;
    }
  }
  return frames;
}

// A file cut short shows nothing unless only its end is missing: then it
// shows what the whole file shows, or (a GIF) its first frames. Never
// anything else.
TEST(DecodeTest, CutAtEveryLengthShowsOnlyWhatIsWhole) {
  for (const ReferenceCase& c : kReferenceCases) {
    SCOPED_TRACE(c.file);
    const Bytes whole = Fixture(c.file);
    Picture complete;
    ASSERT_EQ(DecodePicture(whole.data(), whole.size(), complete), DecodeError::kNone);
    const std::vector<std::size_t> framesShown = FramesShownByLength(c.file, whole, complete);
    const std::size_t frameBytes = std::size_t(complete.width) * complete.height * 4;
    // An 8-bit PCX cut short has no palette marker at its end: corrupt.
    const bool palettePcx = std::strncmp(c.file, "pcx-", 4) == 0 && whole[3] == 8 && whole[65] == 1;
    for (std::size_t length = 0; length < whole.size(); ++length) {
      // A copy of exactly that length, so a read past it is caught by the sanitizers.
      const Bytes cut(whole.begin(), whole.begin() + length);
      Picture picture;
      const DecodeError error = DecodePicture(cut.data(), cut.size(), picture);
      ASSERT_EQ(picture.empty(), error != DecodeError::kNone) << "length " << length;
      if (framesShown[length] > 0) {
        ASSERT_EQ(error, DecodeError::kNone) << "length " << length;
        ASSERT_EQ(picture.frames.size(), framesShown[length]) << "length " << length;
        ASSERT_EQ(picture.width, complete.width);
        ASSERT_EQ(picture.height, complete.height);
        for (std::size_t i = 0; i < picture.frames.size(); ++i) {
          ASSERT_EQ(std::memcmp(picture.frames[i].bgra.get(), complete.frames[i].bgra.get(), frameBytes), 0)
              << "length " << length << " frame " << i;
        }
      } else if (length < 8) {
        ASSERT_EQ(error, DecodeError::kNotAPicture) << "length " << length;
      } else if (!(palettePcx && error == DecodeError::kCorrupt)) {
        ASSERT_EQ(error, DecodeError::kTruncated) << "length " << length;
      }
    }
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
