// The decoder of each format, for the tests and fuzz targets; DecodePicture
// picks one of them by the first bytes. Each takes the whole file and leaves
// the picture empty when it fails.
#pragma once

#include "picture.h"

namespace tollimer::picture {

DecodeError DecodeBmp(const std::uint8_t* data, std::size_t size, Picture& picture);
DecodeError DecodeGif(const std::uint8_t* data, std::size_t size, Picture& picture);
DecodeError DecodeIco(const std::uint8_t* data, std::size_t size, Picture& picture);  // ICO and CUR
DecodeError DecodePcx(const std::uint8_t* data, std::size_t size, Picture& picture);
DecodeError DecodeJpeg(const std::uint8_t* data, std::size_t size, Picture& picture);
DecodeError DecodePng(const std::uint8_t* data, std::size_t size, Picture& picture);

}  // namespace tollimer::picture
