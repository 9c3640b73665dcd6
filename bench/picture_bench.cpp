// Time per decode of a 100x100 and a 640x640 picture. BMP and GIF against
// stb_image, PCX against ImageMagick's library, each on the same file and
// each ending with 8-bit pixels in memory. JPEG and PNG against the plain
// library call that the wrapper makes, to show what the wrapper costs.
//   build/host/bench/picture_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <magick/MagickCore.h>
#include <png.h>
#include <stb_image.h>

#include "decoders.h"
#include "picture.h"

namespace {

using tollimer::picture::DecodeError;
using tollimer::picture::Picture;
using Bytes = std::vector<std::uint8_t>;

// Each file is read from disk once and kept for later calls, so disk time stays out of the timed
// loops. The reference lasts only until a call loads another file, since growing the vector moves
// its elements; each benchmark therefore calls this once, before its loop, and keeps nothing
// afterwards.
const Bytes& Input(const char* extension, int size) {
  static std::vector<std::pair<std::string, Bytes>> loaded;
  const std::string name = std::string(TOLLIMER_BENCH_INPUTS) + "/picture-" + std::to_string(size) + "." + extension;
  for (const auto& [path, bytes] : loaded) {
    if (path == name) return bytes;
  }
  std::ifstream file(name, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that can't be opened and one without bytes both end up empty here, and either ends the
  // whole run.
  if (bytes.empty()) {
    std::fprintf(stderr, "missing benchmark input %s\n", name.c_str());
    std::exit(1);
  }
  loaded.emplace_back(name, std::move(bytes));
  return loaded.back().second;
}

using Decoder = DecodeError (*)(const std::uint8_t*, std::size_t, Picture&);

// The Picture is made inside the loop, so allocating and freeing its pixels counts towards the
// time, as it does for the references.
void Ours(benchmark::State& state, Decoder decode, const char* extension) {
  const Bytes& file = Input(extension, int(state.range(0)));
  for (auto _ : state) {
    Picture picture;
    if (decode(file.data(), file.size(), picture) != DecodeError::kNone) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture.frames[0].bgra.get());
  }
}

void Stb(benchmark::State& state, const char* extension) {
  const Bytes& file = Input(extension, int(state.range(0)));
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    // The last argument asks for four channels whatever the file holds, to match the four bytes
    // per pixel of BGRA. For a GIF this call yields the first frame only.
    stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) state.SkipWithError("stb_image failed");
    benchmark::DoNotOptimize(pixels);
    stbi_image_free(pixels);
  }
}

// The extension picks only the input file; the format itself is fixed to PCX below. The info and
// exception objects are shared by all iterations and not timed.
void Magick(benchmark::State& state, const char* extension) {
  const Bytes& file = Input(extension, int(state.range(0)));
  ImageInfo* info = AcquireImageInfo();
  std::strcpy(info->magick, "PCX");
  ExceptionInfo* exception = AcquireExceptionInfo();
  for (auto _ : state) {
    Image* image = BlobToImage(info, file.data(), file.size(), exception);
    if (image == nullptr) {
      state.SkipWithError("ImageMagick failed");
      // SkipWithError doesn't leave the loop by itself, and the export below needs an image; the
      // break still reaches the two cleanup calls.
      break;
    }
    void* pixels = std::malloc(image->columns * image->rows * 4);
    // ImageMagick holds pixels in its own quantum type, so this export is what brings them to
    // 8-bit BGRA: 40,000 bytes for 100 x 100.
    ExportImagePixels(image, 0, 0, image->columns, image->rows, "BGRA", CharPixel, pixels, exception);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    DestroyImage(image);
  }
  DestroyExceptionInfo(exception);
  DestroyImageInfo(info);
}

// What the JPEG wrapper does, minus the wrapper: libjpeg's own memory source
// and error handling, the same output format, the same rows per call.
void PlainLibjpeg(benchmark::State& state) {
  const Bytes& file = Input("jpg", int(state.range(0)));
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be in place before the decompressor is created, because creation
    // can already report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // Reading the header sets a default output format and starting the decompression fixes it, so
    // the choice belongs between the two.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    const std::size_t stride = std::size_t(info.output_width) * 4;
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(stride * info.output_height));
    while (info.output_scanline < info.output_height) {
      JSAMPROW rows[16];
      // The library may deliver fewer rows than asked for, so count and row pointers are worked
      // out anew from output_scanline each time. With 96 of 100 rows done, count is 4.
      const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
      for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + stride * (info.output_scanline + i);
      jpeg_read_scanlines(&info, rows, count);
    }
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}

void PlainLibpng(benchmark::State& state) {
  const Bytes& file = Input("png", int(state.range(0)));
  for (auto _ : state) {
    png_image image;
    // libpng expects a zeroed struct with its version set before the read begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&image, file.data(), file.size());
    // Beginning the read fills in the file's own format; BGRA must replace it before
    // PNG_IMAGE_SIZE, which computes the buffer from this field.
    image.format = PNG_FORMAT_BGRA;
    void* pixels = std::malloc(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels, 0, nullptr);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
  }
}

// The argument reaches the benchmarks as state.range(0) and becomes part of the input's name, as
// in picture-640.bmp.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(100)->Arg(640)->Unit(benchmark::kMicrosecond); }

using namespace tollimer::picture;
BENCHMARK_CAPTURE(Ours, bmp, DecodeBmp, "bmp")->Apply(Sizes);
BENCHMARK_CAPTURE(Stb, bmp, "bmp")->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, gif, DecodeGif, "gif")->Apply(Sizes);
BENCHMARK_CAPTURE(Stb, gif, "gif")->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, pcx, DecodePcx, "pcx")->Apply(Sizes);
BENCHMARK_CAPTURE(Magick, pcx, "pcx")->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, jpeg, DecodeJpeg, "jpg")->Apply(Sizes);
BENCHMARK(PlainLibjpeg)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, png, DecodePng, "png")->Apply(Sizes);
BENCHMARK(PlainLibpng)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // Set up once, ahead of every benchmark, so that Magick's loop doesn't time the library's start.
  MagickCoreGenesis(argv[0], MagickFalse);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  MagickCoreTerminus();
  return 0;
}
