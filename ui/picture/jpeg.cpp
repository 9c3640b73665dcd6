// JPEG through libjpeg's version 6b interface, from memory: one grey or
// three colour components. Four-component (CMYK, YCCK) files are not shown.
//
// A file may end where its compressed data does, without its end marker, as
// browsers show it; data that stops before the last scan is complete is a
// truncated file, which shows nothing.
//
// libjpeg reports errors through error_exit, which must not return: it jumps
// back to JpegJob::Run with longjmp. Run therefore touches nothing with a
// destructor; what must be released lives in the JpegJob owned by the caller.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "decoders.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

// Progressive files may carry any number of scans, each a pass over the whole
// image: a few hundred bytes could keep the decoder busy for minutes.
constexpr int kMaxScans = 500;

struct JpegJob {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  DecodeError failure;
  const std::uint8_t* data;
  std::size_t size;
  PixelStorage pixels;
  std::uint32_t width;
  std::uint32_t height;
  bool endMayBeMissing;  // set once the header is read, for Huffman-coded files
  bool dataRanOut;       // an end marker was put where the file ended
  bool componentScanned[MAX_COMPONENTS];
};

JpegJob& JobOf(j_common_ptr info) { return *static_cast<JpegJob*>(info->client_data); }

[[noreturn]] void Fail(j_common_ptr info, DecodeError error) {
  JpegJob& job = JobOf(info);
  job.failure = error;
  std::longjmp(job.jump, 1);
}

[[noreturn]] void OnError(j_common_ptr info) {
  // What the stand-in end marker leads to (an end before any image, a
  // marker segment cut short) is the file's missing part.
  if (JobOf(info).dataRanOut) Fail(info, DecodeError::kTruncated);
  // Past max_memory_to_use libjpeg asks for a backing store, which it does not have.
  const int code = info->err->msg_code;
  const bool tooLarge = code == JERR_OUT_OF_MEMORY || code == JERR_IMAGE_TOO_BIG || code == JERR_NO_BACKING_STORE;
  Fail(info, tooLarge ? DecodeError::kTooLarge : DecodeError::kCorrupt);
}

// Nothing is printed. Compressed data that ends at a marker (a real one, or
// the end marker put where the file ended) while the scan still needs bits is
// a truncated file, whose missing part libjpeg would fill with grey; other
// warnings (stray bytes between markers and the like) leave a
// whole picture and are let pass.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) Fail(info, DecodeError::kTruncated);
}

// Called before each step of reading a file of several scans, while the
// current scan's components are known: sequential files may send each
// component in a scan of its own.
void OnProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxScans) Fail(info, DecodeError::kUnsupported);
  JpegJob& job = JobOf(info);
  for (int i = 0; i < decompress->comps_in_scan; ++i) {
    const int component = decompress->cur_comp_info[i]->component_index;
    if (component >= 0 && component < MAX_COMPONENTS) job.componentScanned[component] = true;
  }
}

// Whether every coefficient of every component got its data: in a
// progressive file each one down to its last bit (libjpeg's coef_bits
// reaches 0), in a sequential one each component in some scan. Files that
// end after a complete scan but before the others would show blurred or
// without colour.
bool AllScansRead(jpeg_decompress_struct& info, const JpegJob& job) {
  for (int component = 0; component < info.num_components; ++component) {
    if (info.progressive_mode) {
      if (info.coef_bits == nullptr) return false;
      for (int k = 0; k < DCTSIZE2; ++k) {
        if (info.coef_bits[component][k] != 0) return false;
      }
    } else if (jpeg_has_multiple_scans(&info) && !job.componentScanned[component]) {
      return false;
    }
  }
  return true;
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// The whole file is in the buffer from the start: asking for more means the
// file ended. Past the header of a Huffman-coded file, an end marker is put
// there, once: libjpeg then either finishes the image (only the end marker
// was missing) or warns of missing data (OnMessage), or the end is in the
// middle of a marker segment and it asks again. Arithmetic decoding pads
// missing data without a warning, so such files must be whole.
boolean FillInputBuffer(j_decompress_ptr info) {
  JpegJob& job = JobOf(reinterpret_cast<j_common_ptr>(info));
  if (!job.endMayBeMissing || job.dataRanOut) Fail(reinterpret_cast<j_common_ptr>(info), DecodeError::kTruncated);
  static const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};
  job.dataRanOut = true;
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& source = *info->src;
  if (static_cast<unsigned long>(count) > source.bytes_in_buffer) {
    Fail(reinterpret_cast<j_common_ptr>(info), DecodeError::kTruncated);
  }
  source.next_input_byte += count;
  source.bytes_in_buffer -= static_cast<std::size_t>(count);
}

DecodeError Run(JpegJob& job) {
  if (setjmp(job.jump)) return job.failure;
  jpeg_decompress_struct& info = job.info;
  info.client_data = &job;  // kept by jpeg_create_decompress
  info.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = OnError;
  job.errors.emit_message = OnMessage;
  jpeg_create_decompress(&info);

  job.source.next_input_byte = job.data;
  job.source.bytes_in_buffer = job.size;
  job.source.init_source = InitSource;
  job.source.fill_input_buffer = FillInputBuffer;
  job.source.skip_input_data = SkipInputData;
  job.source.resync_to_restart = jpeg_resync_to_restart;
  job.source.term_source = TermSource;
  info.src = &job.source;
  job.progress.progress_monitor = OnProgress;
  info.progress = &job.progress;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return DecodeError::kCorrupt;
  if (info.num_components != 1 && info.num_components != 3) return DecodeError::kUnsupported;
  if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
      info.jpeg_color_space != JCS_RGB) {
    return DecodeError::kUnsupported;
  }
  job.endMayBeMissing = !info.arith_code;
#ifdef JCS_EXTENSIONS
  info.out_color_space = JCS_EXT_BGRA;
#else
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
#endif
  PixelBudget budget;
  if (const DecodeError error = budget.Allocate(info.image_width, info.image_height, job.pixels);
      error != DecodeError::kNone) {
    return error;
  }
  job.width = info.image_width;
  job.height = info.image_height;
  // libjpeg's own working storage (a progressive file keeps all its
  // coefficients) shares the budget with the pixels.
  std::size_t pixelBytes = 0;
  CheckPictureSize(job.width, job.height, pixelBytes);
  info.mem->max_memory_to_use = static_cast<long>(kMaxPictureBytes - pixelBytes);
  jpeg_start_decompress(&info);

  const std::size_t stride = std::size_t{job.width} * 4;
  constexpr JDIMENSION kRowsPerRead = 16;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION count = std::min(kRowsPerRead, info.output_height - first);
    JSAMPROW rows[kRowsPerRead];
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = job.pixels.get() + stride * (first + i);
    const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
#ifndef JCS_EXTENSIONS
    // Grey or RGB samples, packed at each row's start, spread to BGRA from the end backwards.
    const unsigned components = static_cast<unsigned>(info.output_components);
    for (JDIMENSION i = 0; i < read; ++i) {
      for (std::uint32_t x = job.width; x-- > 0;) {
        const std::uint8_t* sample = rows[i] + std::size_t{x} * components;
        const std::uint8_t red = sample[0], green = sample[components / 2], blue = sample[components - 1];
        std::uint8_t* pixel = rows[i] + std::size_t{x} * 4;
        pixel[0] = blue, pixel[1] = green, pixel[2] = red, pixel[3] = 255;
      }
    }
#else
    (void)read;
#endif
  }
  if (job.dataRanOut && !AllScansRead(info, job)) return DecodeError::kTruncated;
  return DecodeError::kNone;
}

}  // namespace

DecodeError DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  JpegJob job{};
  job.data = data;
  job.size = size;
  const DecodeError error = Run(job);
  // Releases everything libjpeg holds, finished or not; harmless when
  // jpeg_create_decompress never ran, since the job starts zeroed.
  jpeg_destroy_decompress(&job.info);
  if (error != DecodeError::kNone) return error;
  SetSingleFrame(picture, job.width, job.height, std::move(job.pixels));
  return DecodeError::kNone;
}

}  // namespace tollimer::picture
