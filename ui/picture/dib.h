// The device-independent bitmap that a BMP file and a bitmap entry of an
// icon or cursor share: an info header, a colour table and rows of pixels.
#pragma once

#include "picture.h"

namespace tollimer::picture {

// The bitmap of a BMP file: the info header at offset 14, the rows at the
// file header's pixel offset.
DecodeError DecodeBmpBitmap(const std::uint8_t* data, std::size_t size, std::size_t pixelOffset, Picture& picture);

// An icon or cursor image: the info header at the start, its height counting
// the colour rows and the AND mask rows, each following the one before.
DecodeError DecodeIconBitmap(const std::uint8_t* data, std::size_t size, Picture& picture);

}  // namespace tollimer::picture
