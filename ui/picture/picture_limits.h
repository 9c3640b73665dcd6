// The one place for the size limits of a decoded picture, and the only way
// decoders obtain pixel storage, so that no file can make them allocate past
// those limits.
#pragma once

#include "picture.h"

namespace tollimer::picture {

inline constexpr std::uint32_t kMaxSide = 16384;
// All storage of one picture together: every frame of an animation, and the
// working canvases that composing them needs.
inline constexpr std::size_t kMaxPictureBytes = std::size_t{256} << 20;

// width * height * 4, checked: kCorrupt for an empty image, kTooLarge past
// the limits.
DecodeError CheckPictureSize(std::uint32_t width, std::uint32_t height, std::size_t& bytes);

// Hands out the storage of one picture while the total stays within
// kMaxPictureBytes.
class PixelBudget {
 public:
  // Storage for a width x height BGRA image, zero-filled when asked (alpha 0
  // is transparent).
  DecodeError Allocate(std::uint32_t width, std::uint32_t height, PixelStorage& storage, bool zeroed = false);
  // Working storage of a decoder (a scanline, an index row), also counted.
  DecodeError AllocateScratch(std::size_t bytes, PixelStorage& storage);

 private:
  DecodeError Spend(std::size_t bytes);
  std::size_t spent_ = 0;
};

// Makes a still picture of one frame.
void SetSingleFrame(Picture& picture, std::uint32_t width, std::uint32_t height, PixelStorage pixels);

}  // namespace tollimer::picture
