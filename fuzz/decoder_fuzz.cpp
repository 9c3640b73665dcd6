// One fuzz target per picture decoder (TOLLIMER_FUZZ_DECODE names it), and
// one for the whole path from bytes to the blended picture the box paints.
// Besides the sanitizers, it checks what a caller relies on: a failure leaves
// no picture, a success leaves whole frames of the picture's size.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "decoders.h"
#include "picture.h"

namespace {

using tollimer::picture::DecodeError;
using tollimer::picture::Picture;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Picture picture;
  const DecodeError error = tollimer::picture::TOLLIMER_FUZZ_DECODE(data, size, picture);
  Require(picture.empty() == (error != DecodeError::kNone));
  if (error != DecodeError::kNone) return 0;
  Require(picture.width > 0 && picture.height > 0);
  // Blending reads every byte of every frame, so a frame shorter than the
  // picture's size shows as a heap overflow.
  std::vector<std::uint8_t> painted(std::size_t(picture.width) * std::size_t(picture.height) * 4);
  for (std::size_t i = 0; i < picture.frames.size(); ++i) {
    Require(picture.frames[i].bgra != nullptr);
    tollimer::picture::BlendOver(picture, i, 0x00F0F0F0, painted.data());
  }
  return 0;
}
