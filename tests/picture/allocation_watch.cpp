// Three ways to see every request, one per kind of build:
// - Windows: the program's import table entries of the C library's malloc,
//   calloc and realloc point at ours while a watch runs; libpng, libjpeg and
//   zlib are linked in statically and call through them.
// - glibc: this program's own malloc, calloc and realloc take the place of
//   glibc's for every library (symbol interposition) and hand each request on
//   to glibc's.
// - AddressSanitizer, which owns malloc: its allocation hook.
#include "allocation_watch.h"

#include <atomic>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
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

// The import table slot of a C library function, or null.
void** ImportSlot(const char* function) {
  auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* const nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "msvcrt.dll") != 0) continue;
    const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++address) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
        return reinterpret_cast<void**>(&address->u1.Function);
      }
    }
  }
  return nullptr;
}

void* Swap(void** slot, void* value) {
  DWORD protection;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
  void* const previous = *slot;
  *slot = value;
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return previous;
}

struct Patches {
  void** malloc = ImportSlot("malloc");
  void** calloc = ImportSlot("calloc");
  void** realloc = ImportSlot("realloc");
  bool ok() const { return malloc && calloc && realloc; }
};

}  // namespace

namespace tollimer::picture::testing {

bool CanWatchAllocations() { return Patches().ok(); }

std::size_t LargestAllocationDuring(const std::function<void()>& run) {
  const Patches patches;
  if (!patches.ok()) return 0;
  g_malloc = reinterpret_cast<MallocFunction*>(Swap(patches.malloc, reinterpret_cast<void*>(&WatchedMalloc)));
  g_calloc = reinterpret_cast<CallocFunction*>(Swap(patches.calloc, reinterpret_cast<void*>(&WatchedCalloc)));
  g_realloc = reinterpret_cast<ReallocFunction*>(Swap(patches.realloc, reinterpret_cast<void*>(&WatchedRealloc)));
  g_largest = 0;
  g_watching = true;
  run();
  g_watching = false;
  Swap(patches.malloc, reinterpret_cast<void*>(g_malloc));
  Swap(patches.calloc, reinterpret_cast<void*>(g_calloc));
  Swap(patches.realloc, reinterpret_cast<void*>(g_realloc));
  return g_largest;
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

std::size_t LargestAllocationDuring(const std::function<void()>& run) {
  g_largest = 0;
  g_watching = true;
  run();
  g_watching = false;
  return g_largest;
}

}  // namespace tollimer::picture::testing

#endif
