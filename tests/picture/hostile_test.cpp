// Malformed and hostile pictures fail cleanly with an error that names the
// fault, and leave no picture; nothing is read past the end.
#include <gtest/gtest.h>

#include <cstring>

#include "allocation_watch.h"
#include "decoders.h"
#include "picture.h"
#include "picture_test_support.h"

namespace tollimer::picture::testing {
namespace {

DecodeError Decode(const Bytes& bytes, Picture& picture) { return DecodePicture(bytes.data(), bytes.size(), picture); }

DecodeError Decode(const Bytes& bytes) {
  Picture picture;
  const DecodeError error = Decode(bytes, picture);
  EXPECT_EQ(picture.empty(), error != DecodeError::kNone);
  return error;
}

// Sets the size in a JPEG's frame header (SOF0 or SOF2).
void SetJpegSize(Bytes& jpeg, unsigned width, unsigned height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
      jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
      return;
    }
  }
  ADD_FAILURE() << "no frame header";
}

TEST(HostileTest, JpegDataThatEndsEarlyAtAMarkerIsTruncated) {
  // Half the file and then its end marker: libjpeg would fill the rest with grey.
  const Bytes whole = Fixture("jpeg-color.jpg");
  Bytes cut(whole.begin(), whole.begin() + whole.size() / 2 + 200);
  Append(cut, {0xFF, 0xD9});
  EXPECT_EQ(Decode(cut), DecodeError::kTruncated);
}

TEST(HostileTest, ArithmeticCodedJpegCutAnywhereShowsNothing) {
  // libjpeg's arithmetic decoder fills missing data with zeros without a
  // warning, so such a file is shown only whole, its end marker included.
  const Bytes whole = Fixture("jpeg-cjpeg-arithmetic.jpg");
  ASSERT_EQ(Decode(whole), DecodeError::kNone);
  for (std::size_t length = 8; length < whole.size(); ++length) {
    const Bytes cut(whole.begin(), whole.begin() + length);
    ASSERT_EQ(Decode(cut), DecodeError::kTruncated) << "length " << length;
  }
}

TEST(HostileTest, HugeDimensionsAreTooLargeBeforeAnyAllocation) {
  Bytes wideBmp = Bmp8(4, 4, {0x000000}, 0);
  SetU32(wideBmp, 18, 100000);
  Bytes tallTopDownBmp = Bmp8(4, 4, {0x000000}, 0);
  SetU32(tallTopDownBmp, 22, std::uint32_t(-20000));
  // 16384 x 16384 keeps to the side limit but not to the byte limit.
  Bytes bigGif = GifHeader(16384, 16384, {0, 0xFFFFFF});
  bigGif.push_back(0x3B);
  Bytes widestGif = GifHeader(65535, 1, {0, 0xFFFFFF});
  widestGif.push_back(0x3B);
  Bytes pcx = Fixture("pcx-8bit.pcx");
  SetU16(pcx, 8, 65535);
  Bytes icon = {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 8, 0};
  const Bytes bigDib = Dib8(4, 4, {0}, 0, true);
  PutU32(icon, std::uint32_t(bigDib.size()));
  PutU32(icon, 22);
  icon.insert(icon.end(), bigDib.begin(), bigDib.end());
  SetU32(icon, 22 + 4, 1 << 20);
  // A JPEG frame header claiming 60000 x 60000.
  Bytes jpeg = Fixture("jpeg-color.jpg");
  SetJpegSize(jpeg, 60000, 60000);
  const std::pair<const char*, const Bytes*> cases[] = {
      {"wide BMP", &wideBmp}, {"tall top-down BMP", &tallTopDownBmp}, {"16384 square GIF", &bigGif},
      {"65535 wide GIF", &widestGif}, {"65536 wide PCX", &pcx}, {"icon bitmap", &icon}, {"JPEG", &jpeg},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Decode(*bytes), DecodeError::kTooLarge);
  }
}

TEST(HostileTest, ProgressiveJpegWorkingMemorySharesTheByteLimit) {
  // 6000 x 6000: 144 MB of pixels fit, and so would the 216 MB of
  // coefficients that libjpeg keeps for this progressive 4:4:4 file, but not
  // both together.
  Bytes jpeg = Fixture("jpeg-progressive.jpg");
  SetJpegSize(jpeg, 6000, 6000);
  EXPECT_EQ(Decode(jpeg), DecodeError::kTooLarge);
}

TEST(HostileTest, GifFramesTogetherStayWithinTheByteLimit) {
  // 16 MiB per composed frame: twenty frames would need 320 MiB.
  Bytes gif = GifHeader(2048, 2048, {0, 0xFFFFFF});
  for (int i = 0; i < 20; ++i) GifAddImage(gif, MakeGifImage(0, 0, 1, 1, {1}));
  gif.push_back(0x3B);
  EXPECT_EQ(Decode(gif), DecodeError::kTooLarge);
}

TEST(HostileTest, PaletteIndexOutOfRange) {
  Bytes bmp = Bmp8(3, 2, {0x0000FF, 0x00FF00}, 2);  // two colours, index 2
  Bytes gif = GifHeader(2, 2, {0xFF0000, 0x0000FF});
  GifAddImage(gif, MakeGifImage(0, 0, 2, 2, {0, 1, 3, 0}));
  gif.push_back(0x3B);
  EXPECT_EQ(Decode(bmp), DecodeError::kCorrupt);
  EXPECT_EQ(Decode(gif), DecodeError::kCorrupt);
}

TEST(HostileTest, LzwCodesOutOfRange) {
  struct Case {
    const char* label;
    std::vector<std::pair<unsigned, unsigned>> codes;  // minimum code size 2: clear 4, end 5
  };
  const Case cases[] = {
      {"first code is no literal", {{4, 3}, {6, 3}}},
      {"code past the next free one", {{4, 3}, {1, 3}, {7, 3}}},
      {"code past the table once it has widened", {{4, 3}, {0, 3}, {1, 3}, {1, 3}, {9, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes gif = GifHeader(4, 4, {0, 0xFFFFFF});
    GifAddRawCodes(gif, 4, 4, 2, c.codes);
    gif.push_back(0x3B);
    EXPECT_EQ(Decode(gif), DecodeError::kCorrupt);
  }
}

TEST(HostileTest, GifStructureFaults) {
  Bytes noFrames = GifHeader(4, 4, {0, 0xFFFFFF});
  noFrames.push_back(0x3B);
  Bytes noPalette = GifHeader(4, 4, {});
  GifAddImage(noPalette, MakeGifImage(0, 0, 1, 1, {0}));
  Bytes badBlock = GifHeader(4, 4, {0, 0xFFFFFF});
  badBlock.push_back(0x99);
  Bytes codeSizeNine = GifHeader(4, 4, {0, 0xFFFFFF});
  GifAddRawCodes(codeSizeNine, 1, 1, 9, {{512, 10}, {0, 10}});
  Bytes zeroScreen = GifHeader(0, 4, {0, 0xFFFFFF});
  GifAddImage(zeroScreen, MakeGifImage(0, 0, 1, 1, {0}));
  const std::pair<const char*, const Bytes*> cases[] = {
      {"no frames", &noFrames}, {"no palette", &noPalette}, {"unknown block", &badBlock},
      {"code size 9", &codeSizeNine}, {"empty screen", &zeroScreen},
  };
  for (const auto& [label, bytes] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Decode(*bytes), DecodeError::kCorrupt);
  }
}

TEST(HostileTest, GifImagesBeyondTheScreenAreCutOff) {
  Bytes gif = GifHeader(3, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
  GifAddImage(gif, MakeGifImage(2, 1, 4, 3, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
  GifAddImage(gif, MakeGifImage(60000, 60000, 2, 2, {1, 1, 1, 1}));
  gif.push_back(0x3B);
  Picture picture;
  ASSERT_EQ(Decode(gif, picture), DecodeError::kNone);
  ASSERT_EQ(picture.frames.size(), 2u);
  const std::uint8_t* pixels = picture.frames[0].bgra.get();
  const std::uint8_t red[4] = {0, 0, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(pixels + (1 * 3 + 2) * 4, red, 4), 0);  // the image's top-left pixel
  for (int i = 0; i < 5; ++i) EXPECT_EQ(pixels[i * 4 + 3], 0) << "pixel " << i << " stays transparent";
}

TEST(HostileTest, GifStreamsThatStopEarlyOrOverrun) {
  // The LZW data ends after two of four pixels: the rest stays undrawn.
  Bytes shortData = GifHeader(2, 2, {0x000000, 0xFFFFFF});
  GifAddRawCodes(shortData, 2, 2, 2, {{4, 3}, {1, 3}, {1, 3}});
  // More pixels than the image holds: the surplus is dropped.
  Bytes surplus = GifHeader(1, 1, {0x000000, 0xFFFFFF});
  GifAddRawCodes(surplus, 1, 1, 2, {{4, 3}, {1, 3}, {0, 3}, {0, 3}, {5, 3}});
  // No trailer after a complete image.
  Bytes noTrailer = GifHeader(1, 1, {0x000000, 0xFFFFFF});
  GifAddImage(noTrailer, MakeGifImage(0, 0, 1, 1, {1}));
  for (const Bytes* gif : {&shortData, &surplus, &noTrailer}) {
    Picture picture;
    ASSERT_EQ(Decode(*gif, picture), DecodeError::kNone);
    const std::uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(picture.frames[0].bgra.get(), white, 4), 0);
  }
}

TEST(HostileTest, BadOffsets) {
  Bytes pixelsPastEnd = Bmp8(4, 4, {0}, 0);
  SetU32(pixelsPastEnd, 10, 0x7FFFFFF0);
  Bytes pixelsInHeader = Bmp8(4, 4, {0}, 0);
  SetU32(pixelsInHeader, 10, 20);
  Bytes headerPastEnd = Bmp8(4, 4, {0}, 0);
  SetU32(headerPastEnd, 14, 0xFFFFFFF0);
  Bytes hugePalette = Bmp8(4, 4, {0}, 0);
  SetU32(hugePalette, 14 + 32, 0x10000000);
  const Bytes dib = Dib8(2, 2, {0}, 0, true);
  Bytes iconPastEnd = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 8, 0};
  PutU32(iconPastEnd, std::uint32_t(dib.size()));
  PutU32(iconPastEnd, 0xFFFFFFF0);
  iconPastEnd.insert(iconPastEnd.end(), dib.begin(), dib.end());
  Bytes iconInDirectory = iconPastEnd;
  SetU32(iconInDirectory, 18, 6);
  Bytes iconTooLong = iconPastEnd;
  SetU32(iconTooLong, 18, 22);
  SetU32(iconTooLong, 14, 0xFFFFFFF0);
  const std::tuple<const char*, const Bytes*, DecodeError> cases[] = {
      {"BMP pixels past the end", &pixelsPastEnd, DecodeError::kTruncated},
      {"BMP pixels inside the header", &pixelsInHeader, DecodeError::kCorrupt},
      {"BMP header past the end", &headerPastEnd, DecodeError::kTruncated},
      {"BMP colour table of 2^28 entries", &hugePalette, DecodeError::kCorrupt},
      {"icon image past the end", &iconPastEnd, DecodeError::kTruncated},
      {"icon image inside the directory", &iconInDirectory, DecodeError::kCorrupt},
      {"icon image longer than the file", &iconTooLong, DecodeError::kTruncated},
  };
  for (const auto& [label, bytes, expected] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Decode(*bytes), expected);
  }
}

TEST(HostileTest, PcxHeaderFaults) {
  const Bytes good = Fixture("pcx-8bit.pcx");  // 23 x 17, 24 bytes per line
  Bytes shortLines = good;
  SetU16(shortLines, 66, 2);
  Bytes fourPlanes = good;
  fourPlanes[65] = 4;
  Bytes backwards = good;
  SetU16(backwards, 4, 30);  // xMin past xMax
  Bytes noPaletteMarker = good;
  noPaletteMarker.at(good.size() - 769) = 0;
  Bytes runsIntoPalette = good;
  SetU16(runsIntoPalette, 10, 40);  // more rows than the data holds
  const std::tuple<const char*, const Bytes*, DecodeError> cases[] = {
      {"lines shorter than the width", &shortLines, DecodeError::kCorrupt},
      {"four planes", &fourPlanes, DecodeError::kUnsupported},
      {"right edge before left edge", &backwards, DecodeError::kCorrupt},
      {"no palette marker", &noPaletteMarker, DecodeError::kCorrupt},
      {"rows would run into the palette", &runsIntoPalette, DecodeError::kTruncated},
  };
  for (const auto& [label, bytes, expected] : cases) {
    SCOPED_TRACE(label);
    EXPECT_EQ(Decode(*bytes), expected);
  }
}

TEST(HostileTest, IconImageChoice) {
  // Each image is a solid colour (palette entry 0, blue-green-red order) of
  // its own; the directory's width and colour count decide which is shown.
  struct Entry {
    std::uint8_t width, colorCount;
    std::uint32_t color;
  };
  struct Case {
    const char* label;
    std::vector<Entry> entries;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"the first 32 wide with 16 colours", {{16, 16, 0x111111}, {32, 16, 0x222222}, {32, 0, 0x333333}}, 0x222222},
      {"colour count 0 means 256 or more", {{48, 0, 0x111111}, {32, 0, 0x222222}, {32, 16, 0x333333}}, 0x222222},
      {"8 colours is too few: the last", {{32, 8, 0x111111}, {16, 0, 0x222222}, {48, 0, 0x333333}}, 0x333333},
      {"no 32 wide one: the last", {{16, 0, 0x111111}, {0, 0, 0x222222}}, 0x222222},
      {"a single image", {{24, 2, 0x444444}}, 0x444444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (std::uint8_t type : {1, 2}) {
      Bytes icon = {0, 0, type, 0};
      PutU16(icon, unsigned(c.entries.size()));
      std::uint32_t offset = std::uint32_t(6 + 16 * c.entries.size());
      Bytes images;
      for (const Entry& entry : c.entries) {
        const Bytes dib = Dib8(2, 2, {entry.color}, 0, true);
        Append(icon, {entry.width, entry.width, entry.colorCount, 0, 1, 0, 8, 0});
        PutU32(icon, std::uint32_t(dib.size()));
        PutU32(icon, offset);
        offset += std::uint32_t(dib.size());
        images.insert(images.end(), dib.begin(), dib.end());
      }
      icon.insert(icon.end(), images.begin(), images.end());
      Picture picture;
      ASSERT_EQ(Decode(icon, picture), DecodeError::kNone);
      std::uint32_t bgra = 0;
      std::memcpy(&bgra, picture.frames[0].bgra.get(), 4);
      EXPECT_EQ(bgra, c.expected | 0xFF000000u);
    }
  }
}

TEST(HostileTest, ReadsNothingPastTheEndOfAnyEmbeddedRange) {
  // An icon whose PNG image is declared shorter than it is: the PNG decoder
  // sees only the declared bytes.
  Bytes icon = Fixture("ico-png.ico");
  SetU32(icon, 6 + 8, 40);
  EXPECT_EQ(Decode(icon), DecodeError::kTruncated);
}

// libpng allocates a text chunk's declared length before it reads the chunk:
// handed a chunk that claims 1.5 GB in a file of a few dozen bytes, it would
// ask for 1.5 GB (or fail to, on a 32-bit system).
TEST(HostileTest, AChunkThatClaimsFarMoreThanTheFileHoldsCostsNoLargeAllocation) {
  ASSERT_TRUE(CanWatchAllocations());
  const Bytes whole = Fixture("png-rgb.png");
  Bytes png(whole.begin(), whole.begin() + 8 + 25);  // the signature and the header chunk
  Append(png, {0x5d, 0x5d, 0x5d, 0x5d, 'i', 'T', 'X', 't'});
  png.insert(png.end(), 40, 0x5d);
  Picture picture;
  DecodeError error = DecodeError::kNone;
  const std::size_t largest = LargestAllocationDuring([&] { error = Decode(png, picture); });
  EXPECT_NE(error, DecodeError::kNone);
  EXPECT_TRUE(picture.empty());
  EXPECT_LT(largest, std::size_t{1} << 20) << "bytes asked for at once";
}

}  // namespace
}  // namespace tollimer::picture::testing
