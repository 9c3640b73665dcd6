#include "picture_test_support.h"

#include <cstdio>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#endif

namespace tollimer::picture {
void PrintTo(DecodeError error, std::ostream* out) {
  static const char* const kNames[] = {"kNone", "kNotAPicture", "kTruncated", "kCorrupt", "kUnsupported", "kTooLarge"};
  *out << kNames[static_cast<int>(error)];
}
}  // namespace tollimer::picture

namespace tollimer::picture::testing {

namespace {

// The fixtures' folder: built for Windows, a path relative to the test
// program's own folder (where the build and the bundle for Windows machines
// put them), which may hold any character; natively, an absolute path.
std::FILE* OpenFixture(const std::string& name) {
#ifdef _WIN32
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring path = program;
  path.resize(path.find_last_of(L'\\') + 1);
  for (const char* c = TOLLIMER_PICTURE_FIXTURES "/"; *c; ++c) path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  for (char c : name) path += static_cast<wchar_t>(c);
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen((std::string(TOLLIMER_PICTURE_FIXTURES) + "/" + name).c_str(), "rb");
#endif
}

}  // namespace

Bytes Fixture(const std::string& name) {
  const std::string path = std::string(TOLLIMER_PICTURE_FIXTURES) + "/" + name;
  Bytes bytes;
  if (std::FILE* file = OpenFixture(name)) {
    std::uint8_t buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
  }
  EXPECT_FALSE(bytes.empty()) << "missing fixture " << path;
  return bytes;
}

::testing::AssertionResult BlendedFrameMatches(const Picture& picture, std::size_t frame, const std::uint8_t* rgba,
                                               std::uint32_t backgroundColorRef, int tolerance) {
  if (frame >= picture.frames.size()) return ::testing::AssertionFailure() << "no frame " << frame;
  std::vector<std::uint8_t> shown(std::size_t(picture.width) * picture.height * 4);
  BlendOver(picture, frame, backgroundColorRef, shown.data());
  const int background[3] = {int(backgroundColorRef & 0xFF), int(backgroundColorRef >> 8 & 0xFF),
                             int(backgroundColorRef >> 16 & 0xFF)};
  for (std::int32_t y = 0; y < picture.height; ++y) {
    for (std::int32_t x = 0; x < picture.width; ++x) {
      const std::size_t at = (std::size_t(y) * picture.width + x) * 4;
      const std::uint8_t* ours = shown.data() + at;
      const std::uint8_t* theirs = rgba + at;
      const int alpha = theirs[3];
      for (int channel = 0; channel < 3; ++channel) {
        const int expected = (theirs[channel] * alpha + background[channel] * (255 - alpha) + 127) / 255;
        if (std::abs(ours[2 - channel] - expected) > tolerance) {
          return ::testing::AssertionFailure()
                 << "frame " << frame << " pixel (" << x << "," << y << ") shows RGB " << int(ours[2]) << ","
                 << int(ours[1]) << "," << int(ours[0]) << " but the reference RGBA " << int(theirs[0]) << ","
                 << int(theirs[1]) << "," << int(theirs[2]) << "," << alpha << " shows channel " << channel << " as "
                 << expected;
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void PutU16(Bytes& bytes, unsigned value) { Append(bytes, {std::uint8_t(value), std::uint8_t(value >> 8)}); }

void PutU32(Bytes& bytes, std::uint32_t value) {
  PutU16(bytes, value & 0xFFFF);
  PutU16(bytes, value >> 16);
}

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> more) { bytes.insert(bytes.end(), more); }

void SetU16(Bytes& bytes, std::size_t offset, unsigned value) {
  bytes.at(offset) = std::uint8_t(value);
  bytes.at(offset + 1) = std::uint8_t(value >> 8);
}

void SetU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  SetU16(bytes, offset, value & 0xFFFF);
  SetU16(bytes, offset + 2, value >> 16);
}

Bytes Dib8(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> paletteBgr, std::uint8_t index,
           bool icon) {
  Bytes dib;
  PutU32(dib, 40);
  PutU32(dib, width);
  PutU32(dib, icon ? height * 2 : height);
  PutU16(dib, 1);
  PutU16(dib, 8);
  PutU32(dib, 0);
  for (int i = 0; i < 3; ++i) PutU32(dib, 0);  // image size and resolution
  PutU32(dib, std::uint32_t(paletteBgr.size()));
  PutU32(dib, 0);
  for (std::uint32_t color : paletteBgr) PutU32(dib, color);
  const std::size_t stride = (width + 3) / 4 * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < stride; ++x) dib.push_back(x < width ? index : 0);
  }
  if (icon) dib.resize(dib.size() + (width + 31) / 32 * 4 * height, 0);
  return dib;
}

Bytes Bmp8(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> paletteBgr, std::uint8_t index) {
  const Bytes dib = Dib8(width, height, paletteBgr, index, false);
  Bytes file = {'B', 'M'};
  PutU32(file, std::uint32_t(14 + dib.size()));
  PutU32(file, 0);
  PutU32(file, std::uint32_t(14 + 40 + 4 * paletteBgr.size()));
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

namespace {

void PutPalette(Bytes& gif, const std::vector<std::uint32_t>& palette) {
  for (std::uint32_t rgb : palette) Append(gif, {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
}

unsigned SizeBits(std::size_t paletteSize) {
  unsigned bits = 0;
  while ((2u << bits) < paletteSize) ++bits;
  return bits;
}

// Packs codes least significant bit first into data sub-blocks.
void PutCodes(Bytes& gif, const std::vector<std::pair<unsigned, unsigned>>& codesAndSizes) {
  Bytes packed;
  std::uint32_t bits = 0;
  unsigned count = 0;
  for (const auto& [code, size] : codesAndSizes) {
    bits |= code << count;
    count += size;
    while (count >= 8) {
      packed.push_back(std::uint8_t(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) packed.push_back(std::uint8_t(bits));
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
    gif.push_back(std::uint8_t(length));
    gif.insert(gif.end(), packed.begin() + at, packed.begin() + at + length);
  }
  gif.push_back(0);
}

void PutDescriptor(Bytes& gif, std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                   std::uint8_t flags) {
  gif.push_back(0x2C);
  PutU16(gif, x);
  PutU16(gif, y);
  PutU16(gif, width);
  PutU16(gif, height);
  gif.push_back(flags);
}

}  // namespace

GifImage MakeGifImage(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height,
                      std::vector<std::uint8_t> indices) {
  GifImage image;
  image.x = x, image.y = y, image.width = width, image.height = height;
  image.indices = std::move(indices);
  return image;
}

Bytes GifHeader(std::uint16_t width, std::uint16_t height, std::vector<std::uint32_t> globalPalette) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  PutU16(gif, width);
  PutU16(gif, height);
  const std::uint8_t flags = globalPalette.empty() ? 0 : std::uint8_t(0x80 | SizeBits(globalPalette.size()));
  Append(gif, {flags, 0, 0});
  globalPalette.resize(globalPalette.empty() ? 0 : 2u << SizeBits(globalPalette.size()));
  PutPalette(gif, globalPalette);
  return gif;
}

void GifControl(Bytes& gif, unsigned disposal, unsigned delayHundredths, int transparentIndex) {
  Append(gif, {0x21, 0xF9, 4, std::uint8_t(disposal << 2 | (transparentIndex >= 0 ? 1 : 0))});
  PutU16(gif, delayHundredths);
  Append(gif, {std::uint8_t(transparentIndex >= 0 ? transparentIndex : 0), 0});
}

void GifAddImage(Bytes& gif, const GifImage& image) {
  std::uint8_t flags = image.interlaced ? 0x40 : 0;
  std::vector<std::uint32_t> local = image.localPalette;
  if (!local.empty()) {
    flags |= std::uint8_t(0x80 | SizeBits(local.size()));
    local.resize(2u << SizeBits(local.size()));
  }
  PutDescriptor(gif, image.x, image.y, image.width, image.height, flags);
  PutPalette(gif, local);
  gif.push_back(std::uint8_t(image.minCodeSize));
  const unsigned clear = 1u << image.minCodeSize, size = image.minCodeSize + 1;
  std::vector<std::pair<unsigned, unsigned>> codes = {{clear, size}};
  unsigned sinceClear = 0;
  for (std::uint8_t index : image.indices) {
    // Each literal after the first adds a table entry; clear before the
    // decoder would widen its codes.
    if (sinceClear == (1u << size) - clear - 2) {
      codes.push_back({clear, size});
      sinceClear = 0;
    }
    codes.push_back({index, size});
    ++sinceClear;
  }
  codes.push_back({clear + 1, size});
  PutCodes(gif, codes);
}

void GifAddRawCodes(Bytes& gif, std::uint16_t width, std::uint16_t height, unsigned minCodeSize,
                    const std::vector<std::pair<unsigned, unsigned>>& codesAndSizes) {
  PutDescriptor(gif, 0, 0, width, height, 0);
  gif.push_back(std::uint8_t(minCodeSize));
  PutCodes(gif, codesAndSizes);
}

}  // namespace tollimer::picture::testing
