// The picture box of the real window, read back pixel by pixel: every format
// at its natural size from the top-left corner on button face, cut at the
// box's edges, alpha blended with button face, icons with their mask; bytes
// that are no picture it can show; the animation of a GIF and its end.
#include <windows.h>

#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "client_pixels.h"
#include "fake_browser.h"
#include "picture_test_support.h"
#include "ui_test_support.h"

namespace tollimer::test {
namespace {

namespace pt = picture::testing;

constexpr COLORREF kUnpainted = RGB(1, 2, 3);

// A picture's reference pixels, RGBA with straight alpha.
struct Reference {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The pixels that ImageMagick wrote beside a fixture (frame 0).
Reference ImageMagickReference(const std::string& file, int width, int height) {
  Reference reference{width, height, pt::Fixture(file.substr(0, file.rfind('.')) + ".rgba")};
  reference.rgba.resize(std::size_t(width) * height * 4);
  return reference;
}

// The pixels that stb_image decodes from a PNG or JPEG fixture.
Reference StbReference(const std::string& file) {
  const Bytes bytes = pt::Fixture(file);
  Reference reference;
  int channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(bytes.data(), int(bytes.size()), &reference.width, &reference.height,
                                        &channels, 4);
  if (rgba) {
    reference.rgba.assign(rgba, rgba + std::size_t(reference.width) * reference.height * 4);
    stbi_image_free(rgba);
  }
  return reference;
}

// What the box must show: the reference blended over button face inside the
// picture, button face everywhere else. Differences up to tolerance in any
// channel pass.
::testing::AssertionResult ShowsReference(const ClientPixels& shown, const Reference& reference, int tolerance) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      int expected[3] = {GetRValue(face), GetGValue(face), GetBValue(face)};
      if (x < reference.width && y < reference.height) {
        const std::uint8_t* pixel = &reference.rgba[(std::size_t(y) * reference.width + x) * 4];
        for (int c = 0; c < 3; ++c) expected[c] = (pixel[c] * pixel[3] + expected[c] * (255 - pixel[3]) + 127) / 255;
      }
      const COLORREF actual = shown.At(x, y);
      const int got[3] = {GetRValue(actual), GetGValue(actual), GetBValue(actual)};
      for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - expected[c]) > tolerance) {
          return ::testing::AssertionFailure() << "pixel (" << x << "," << y << "): RGB " << got[0] << "," << got[1]
                                               << "," << got[2] << " but expected " << expected[0] << ","
                                               << expected[1] << "," << expected[2];
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A 24-bit bottom-up BMP whose pixel (x, y) is RGB(2x, 2y, x ^ y).
Bytes PatternBmp(int width, int height) {
  const std::uint32_t stride = (std::uint32_t(width) * 3 + 3) / 4 * 4;
  Bytes file = {'B', 'M'};
  pt::PutU32(file, 54 + stride * height);
  pt::PutU32(file, 0);
  pt::PutU32(file, 54);
  pt::PutU32(file, 40);
  pt::PutU32(file, width);
  pt::PutU32(file, height);
  pt::PutU16(file, 1);
  pt::PutU16(file, 24);
  for (int i = 0; i < 6; ++i) pt::PutU32(file, 0);
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) pt::Append(file, {std::uint8_t(x ^ y), std::uint8_t(2 * y), std::uint8_t(2 * x)});
    file.resize(file.size() + stride - width * 3, 0);
  }
  return file;
}

Reference PatternReference(int width, int height) {
  Reference reference{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      reference.rgba.insert(reference.rgba.end(), {std::uint8_t(2 * x), std::uint8_t(2 * y), std::uint8_t(x ^ y), 255});
    }
  }
  return reference;
}

// An icon (type 1) or cursor (type 2) with one 32 x 32 image of 8 bits:
// red, but black under the AND mask, which is set on the left half.
Bytes HalfMaskedIcon(unsigned type) {
  Bytes dib = pt::Dib8(32, 32, {0xFF0000, 0x000000}, 0, true);
  const std::size_t pixels = 40 + 2 * 4, mask = pixels + 32 * 32;
  for (std::size_t row = 0; row < 32; ++row) {
    std::fill_n(dib.begin() + pixels + row * 32, 16, 1);
    dib[mask + row * 4] = dib[mask + row * 4 + 1] = 0xFF;
  }
  Bytes file;
  pt::PutU16(file, 0);
  pt::PutU16(file, type);
  pt::PutU16(file, 1);
  pt::Append(file, {32, 32, 0, 0});
  pt::PutU16(file, 1);
  pt::PutU16(file, 8);
  pt::PutU32(file, std::uint32_t(dib.size()));
  pt::PutU32(file, 6 + 16);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

Reference HalfMaskedReference() {
  Reference reference{32, 32, {}};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      reference.rgba.insert(reference.rgba.end(), {std::uint8_t(x < 16 ? 0 : 255), 0, 0, std::uint8_t(x < 16 ? 0 : 255)});
    }
  }
  return reference;
}

// A GIF of `colours.size()` frames, each filling the whole 10 x 10 screen
// with one colour of the palette, every frame shown for delayHundredths.
Bytes SolidFramesGif(const std::vector<std::uint32_t>& colours, unsigned delayHundredths) {
  Bytes gif = pt::GifHeader(10, 10, colours);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    pt::GifControl(gif, 0, delayHundredths);
    pt::GifAddImage(gif, pt::MakeGifImage(0, 0, 10, 10, std::vector<std::uint8_t>(100, std::uint8_t(i))));
  }
  gif.push_back(0x3B);
  return gif;
}

class PicBoxTest : public ::testing::Test {
 protected:
  ClientPixels Printed() { return PrintClient(box_.hwnd(), kUnpainted); }

  FakeBrowserClass browser_;
  FormFixture fixture_{WithoutLookup(), &kFakeBrowser};
  PicBox& box_ = fixture_.form().图片框1();
};

struct FormatCase {
  const char* file;
  bool stb;           // reference from stb_image, else from ImageMagick beside the fixture
  int width, height;  // for the ImageMagick reference
  int tolerance;      // JPEG decoders round differently; blending rounds
};

TEST_F(PicBoxTest, ShowsEveryFormatAtNaturalSizeOnButtonFace) {
  const FormatCase cases[] = {
      {"bmp-24bit.bmp", false, 23, 17, 0},     {"bmp-8bit.bmp", false, 23, 17, 0},
      {"bmp-1bit.bmp", false, 23, 17, 0},      {"jpeg-color.jpg", true, 0, 0, 3},
      {"jpeg-gray.jpg", true, 0, 0, 1},        {"png-rgb.png", true, 0, 0, 0},
      {"png-rgba.png", true, 0, 0, 1},         {"png-palette-trns.png", true, 0, 0, 1},
      {"gif-still.gif", false, 23, 17, 0},     {"ico-4bit-mask.ico", false, 21, 13, 0},
      {"ico-32bit-alpha.ico", false, 21, 13, 1}, {"ico-sizes.ico", false, 32, 32, 0},
      {"cur-4bit-mask.cur", false, 21, 13, 0}, {"pcx-8bit.pcx", false, 23, 17, 0},
      {"pcx-1bit.pcx", false, 23, 17, 0},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.file);
    box_.SetPicture(pt::Fixture(c.file));
    ASSERT_TRUE(box_.HasPicture());
    const Reference reference = c.stb ? StbReference(c.file) : ImageMagickReference(c.file, c.width, c.height);
    ASSERT_FALSE(reference.rgba.empty());
    const ClientPixels shown = Printed();
    ASSERT_EQ(shown.width, 96);
    ASSERT_EQ(shown.height, 88);
    EXPECT_EQ(shown.Count(kUnpainted), 0);
    EXPECT_TRUE(ShowsReference(shown, reference, c.tolerance));
  }
}

TEST_F(PicBoxTest, TransparentPixelsShowButtonFace) {
  // PNG alpha falls from 255 to 0 across the picture; the icons' masks are
  // set on their left half. Where a picture is transparent the box shows
  // nothing but its background.
  const struct {
    const char* label;
    Bytes bytes;
    Reference reference;
  } cases[] = {
      {"PNG", pt::Fixture("png-rgba.png"), StbReference("png-rgba.png")},
      {"icon with alpha", pt::Fixture("ico-32bit-alpha.ico"), ImageMagickReference("ico-32bit-alpha.ico", 21, 13)},
      {"icon with a mask", HalfMaskedIcon(1), HalfMaskedReference()},
      {"cursor with a mask", HalfMaskedIcon(2), HalfMaskedReference()},
  };
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    box_.SetPicture(c.bytes);
    const ClientPixels shown = Printed();
    EXPECT_TRUE(ShowsReference(shown, c.reference, 1));
    int transparent = 0;
    for (int y = 0; y < c.reference.height; ++y) {
      for (int x = 0; x < c.reference.width; ++x) {
        if (c.reference.rgba[(std::size_t(y) * c.reference.width + x) * 4 + 3] != 0) continue;
        ++transparent;
        EXPECT_EQ(shown.At(x, y), face) << x << "," << y;
      }
    }
    EXPECT_GT(transparent, 0);
  }
}

TEST_F(PicBoxTest, LargerPictureIsCutAtTheRightAndBottomEdges) {
  box_.SetPicture(PatternBmp(120, 100));
  EXPECT_TRUE(ShowsReference(Printed(), PatternReference(120, 100), 0));
  // Exactly as wide and high as the box, and one pixel short of it.
  box_.SetPicture(PatternBmp(96, 88));
  EXPECT_TRUE(ShowsReference(Printed(), PatternReference(96, 88), 0));
  box_.SetPicture(PatternBmp(95, 87));
  EXPECT_TRUE(ShowsReference(Printed(), PatternReference(95, 87), 0));
}

TEST_F(PicBoxTest, WindowShowsWhatPaintDraws) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  box_.SetPicture(PatternBmp(120, 100));
  // What the window paints reaches the screen once the window has painted.
  // Wine 10 at a scaled display gives back black from a window shown a
  // moment ago, so the screen is read until it shows the picture, within
  // the usual limit.
  fixture_.PumpUntil([&] { return ShowsReference(ScreenClient(box_.hwnd()), PatternReference(120, 100), 0); });
  EXPECT_TRUE(ShowsReference(ScreenClient(box_.hwnd()), PatternReference(120, 100), 0));
  box_.SetPicture({});
  fixture_.PumpUntil([&] { return ScreenClient(box_.hwnd()).Count(GetSysColor(COLOR_BTNFACE)) == 96 * 88; });
  EXPECT_EQ(ScreenClient(box_.hwnd()).Count(GetSysColor(COLOR_BTNFACE)), 96 * 88);
}

TEST_F(PicBoxTest, BytesThatAreNoPictureItShowsLeaveTheBoxEmpty) {
  const std::string html = "<html><body><h1>404 Not Found</h1></body></html>";
  Bytes truncatedPng = pt::Fixture("png-rgb.png");
  truncatedPng.resize(60);
  Bytes hugeGif = pt::GifHeader(65535, 65535, {0x000000, 0xFFFFFF});
  pt::GifAddImage(hugeGif, pt::MakeGifImage(0, 0, 65535, 1, {}));
  const struct {
    const char* label;
    Bytes bytes;
  } cases[] = {
      {"no bytes", {}},
      {"seven bytes of a bitmap", {'B', 'M', 0x36, 0, 0, 0, 0}},
      {"an HTML error page", Bytes(html.begin(), html.end())},
      {"a compressed bitmap", pt::Fixture("bmp-rle8.bmp")},
      {"a CMYK JPEG", pt::Fixture("jpeg-cmyk.jpg")},
      {"a truncated PNG", truncatedPng},
      {"a GIF too large to show", hugeGif},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    box_.SetPicture(PatternBmp(40, 30));
    ASSERT_TRUE(box_.HasPicture());
    box_.SetPicture(c.bytes);
    EXPECT_FALSE(box_.HasPicture());
    EXPECT_FALSE(box_.Animating());
    EXPECT_EQ(Printed().Count(GetSysColor(COLOR_BTNFACE)), 96 * 88);
  }
}

// The box keeps a copy of the bytes it shows, and no more: after an avatar of
// 16 MB (the fetch's cap), the next one's copy must not keep that storage.
TEST_F(PicBoxTest, ABigAvatarLeavesNoStorageBehindWhenReplaced) {
  Bytes big = PatternBmp(40, 30);
  big.resize(16 * 1024 * 1024);
  box_.SetPicture(big);
  ASSERT_TRUE(box_.HasPicture());
  const Bytes next = PatternBmp(20, 10);
  box_.SetPicture(next);
  EXPECT_EQ(box_.StoredBytes(), next);
  EXPECT_EQ(box_.StoredBytes().capacity(), next.size());
}

TEST_F(PicBoxTest, AnimatedGifShowsItsFramesInTurnAndStopsWhenReplaced) {
  TOLLIMER_NEEDS(WithoutSizesOf96Dpi());
  const std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF};
  const COLORREF frameColours[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
  box_.SetPicture(SolidFramesGif(colours, 15));
  ASSERT_TRUE(box_.Animating());

  // Each frame change shows on screen once the window paints, with the
  // frames in their order and the first again after the last.
  std::vector<std::size_t> shown = {box_.ShownFrame()};
  std::vector<COLORREF> painted;
  fixture_.PumpUntil(
      [&] {
        if (box_.ShownFrame() != shown.back()) {
          shown.push_back(box_.ShownFrame());
          UpdateWindow(box_.hwnd());
          painted.push_back(ScreenClient(box_.hwnd()).At(5, 5));
        }
        return shown.size() >= 5;
      },
      10s);
  ASSERT_GE(shown.size(), 5u);
  EXPECT_EQ(shown.front(), 0u);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    // A busy moment may collapse frames into one message, but the order holds.
    EXPECT_NE(shown[i], shown[i - 1]);
    EXPECT_EQ(painted[i - 1], frameColours[shown[i]]) << "change " << i;
  }
  EXPECT_NE(std::find(shown.begin() + 1, shown.end(), 0u), shown.end()) << "never started over";

  box_.SetPicture(pt::Fixture("bmp-24bit.bmp"));
  EXPECT_FALSE(box_.Animating());
  EXPECT_EQ(box_.ShownFrame(), 0u);
  fixture_.Pump(600ms);
  EXPECT_EQ(box_.ShownFrame(), 0u);
  EXPECT_TRUE(ShowsReference(ScreenClient(box_.hwnd()), ImageMagickReference("bmp-24bit.bmp", 23, 17), 0));
}

TEST_F(PicBoxTest, AnimatedFixtureShowsItsComposedFrames) {
  // The fixture's frames use transparency and all three disposals; each one
  // the box shows is the composed frame, over button face where nothing is drawn.
  box_.SetPicture(pt::Fixture("gif-animated.gif"));
  ASSERT_TRUE(box_.Animating());
  const Bytes all = pt::Fixture("gif-animated.rgba");
  const std::size_t frameBytes = 24 * 20 * 4;
  std::vector<bool> seen(4, false);
  fixture_.PumpUntil(
      [&] {
        const std::size_t frame = box_.ShownFrame();
        if (!seen[frame]) {
          seen[frame] = true;
          Reference reference{24, 20, Bytes(all.begin() + frame * frameBytes, all.begin() + (frame + 1) * frameBytes)};
          EXPECT_TRUE(ShowsReference(Printed(), reference, 0)) << "frame " << frame;
        }
        return seen == std::vector<bool>(4, true);
      },
      10s);
  EXPECT_EQ(seen, std::vector<bool>(4, true));
}

// The threads of this process that are running.
int RunningThreads() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread)) {
    if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

TEST(PicBoxLifetimeTest, AnimatingBoxGoesWithItsWindow) {
  // The form destroys the boxes' windows before the objects go: the player
  // stops with the window, its thread ends there, and no frame is posted to
  // a box that is gone.
  FakeBrowserClass browser;
  {
    FormFixture fixture{WithoutLookup(), &kFakeBrowser};
    PicBox& box = fixture.form().图片框1();
    const int threads = RunningThreads();
    box.SetPicture(SolidFramesGif({0xFF0000, 0x00FF00}, 2));
    ASSERT_TRUE(box.Animating());
    ASSERT_TRUE(fixture.PumpUntil([&] { return box.ShownFrame() == 1; }));
    EXPECT_EQ(RunningThreads(), threads + 1);

    DestroyWindow(fixture.form().hwnd());
    EXPECT_FALSE(box.Animating());
    EXPECT_EQ(RunningThreads(), threads);
  }
  Pump(nullptr, 100ms);
}

}  // namespace
}  // namespace tollimer::test
