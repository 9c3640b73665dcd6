// Three ways to see every request, one per kind of build:
// - Windows: the program's import table entries of the C library's malloc,
//   calloc and realloc point at ours while a watch runs (ImportPatch);
//   libpng, libjpeg and zlib are linked in statically and call through them.
// - glibc: this program's own malloc, calloc and realloc take the place of
//   glibc's for every library (symbol interposition) and hand each request on
//   to glibc's.
// - AddressSanitizer, which owns malloc: its allocation hook.
#include "allocation_watch.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "import_patch.h"
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLLIMER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLLIMER_ASAN 1
#endif

namespace tollimer::picture::testing {
namespace {

std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largest{0};

void Note(std::size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}

std::size_t Watch(const std::function<void()>& run) {
  g_largest = 0;
  g_watching = true;
  run();
  g_watching = false;
  return g_largest;
}

}  // namespace
}  // namespace tollimer::picture::testing

using tollimer::picture::testing::Note;

#if defined(_WIN32)

namespace {

using MallocFunction = void* __cdecl(std::size_t);
using CallocFunction = void* __cdecl(std::size_t, std::size_t);
using ReallocFunction = void* __cdecl(void*, std::size_t);
MallocFunction* g_malloc;
CallocFunction* g_calloc;
ReallocFunction* g_realloc;

void* __cdecl WatchedMalloc(std::size_t size) {
  Note(size);
  return g_malloc(size);
}
void* __cdecl WatchedCalloc(std::size_t count, std::size_t size) {
  Note(size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size);
  return g_calloc(count, size);
}
void* __cdecl WatchedRealloc(void* block, std::size_t size) {
  Note(size);
  return g_realloc(block, size);
}

}  // namespace

namespace tollimer::picture::testing {

using tollimer::testing::ImportPatch;

bool CanWatchAllocations() {
  return ImportPatch::Imported("msvcrt.dll", "malloc") && ImportPatch::Imported("msvcrt.dll", "calloc") &&
         ImportPatch::Imported("msvcrt.dll", "realloc");
}

std::size_t LargestAllocationDuring(const std::function<void()>& run) {
  // Nothing between the patches and the originals' note allocates.
  const ImportPatch malloc("msvcrt.dll", "malloc", reinterpret_cast<void*>(&WatchedMalloc));
  const ImportPatch calloc("msvcrt.dll", "calloc", reinterpret_cast<void*>(&WatchedCalloc));
  const ImportPatch realloc("msvcrt.dll", "realloc", reinterpret_cast<void*>(&WatchedRealloc));
  if (!malloc.ok() || !calloc.ok() || !realloc.ok()) return 0;
  g_malloc = malloc.original<MallocFunction>();
  g_calloc = calloc.original<CallocFunction>();
  g_realloc = realloc.original<ReallocFunction>();
  return Watch(run);
}

}  // namespace tollimer::picture::testing

#else

#ifdef TOLLIMER_ASAN
#include <sanitizer/allocator_interface.h>

namespace {
void OnMalloc(const volatile void*, std::size_t size) { Note(size); }
void OnFree(const volatile void*) {}
const int g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace

#else

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

// glibc's free, memalign and the rest stay as they are: these only pass the
// request on to the same allocator.
void* malloc(std::size_t size) {
  Note(size);
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Note(size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size);
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  Note(size);
  return __libc_realloc(block, size);
}
}

#endif

namespace tollimer::picture::testing {

bool CanWatchAllocations() { return true; }

std::size_t LargestAllocationDuring(const std::function<void()>& run) { return Watch(run); }

}  // namespace tollimer::picture::testing

#endif
