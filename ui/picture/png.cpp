// PNG through libpng's simplified reading interface, into 8-bit BGRA with
// straight alpha. Blending with the background happens when the box paints
// (BlendOver), since the background colour is the system's, read then.
#include <cstring>

#include <png.h>

#include "decoders.h"
#include "picture_limits.h"

namespace tollimer::picture {

namespace {

DecodeError ErrorOf(const png_image& image) {
  // The simplified interface reports only a message; a short file shows as
  // one of these.
  static const char* const kTruncatedMessages[] = {"end of data", "Not enough image data", "Read Error"};
  for (const char* text : kTruncatedMessages) {
    if (std::strstr(image.message, text) != nullptr) return DecodeError::kTruncated;
  }
  return DecodeError::kCorrupt;
}

}  // namespace

DecodeError DecodePng(const std::uint8_t* data, std::size_t size, Picture& picture) {
  picture = Picture();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return ErrorOf(image);

  PixelBudget budget;
  PixelStorage pixels;
  if (const DecodeError error = budget.Allocate(image.width, image.height, pixels); error != DecodeError::kNone) {
    png_image_free(&image);
    return error;
  }
  image.format = PNG_FORMAT_BGRA;
  if (!png_image_finish_read(&image, nullptr, pixels.get(), 0, nullptr)) return ErrorOf(image);
  SetSingleFrame(picture, image.width, image.height, std::move(pixels));
  return DecodeError::kNone;
}

}  // namespace tollimer::picture
