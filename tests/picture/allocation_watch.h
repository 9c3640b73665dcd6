// The largest single block that anything in the program (libpng, libjpeg and
// zlib included) asked the C library's malloc, calloc or realloc for while a
// piece of code ran: a hostile file must not make the decoders ask for far
// more memory than it holds, even where the allocation would fail or be
// freed again at once.
#pragma once

#include <cstddef>
#include <functional>

namespace tollimer::picture::testing {

// Whether this build can watch allocations at all.
bool CanWatchAllocations();

// The largest request made while `run` ran; 0 when there was none.
std::size_t LargestAllocationDuring(const std::function<void()>& run);

}  // namespace tollimer::picture::testing
