// The heap blocks that the program's own code holds: every malloc, calloc,
// realloc and free of the C library that goes through the program's import
// table (the program's code, the C++ runtime's operator new and the static
// libraries linked in: libpng, libjpeg, zlib) is noted in a table of live
// blocks while a LiveHeap exists. What Wine's own DLLs allocate goes through
// their import tables, not the program's, and is not counted; neither is a
// block that was allocated before the watch began and freed after it.
// Windows builds only; header-only, for test programs and the soak test's
// watch alike. One LiveHeap at a time.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "import_patch.h"

namespace tollimer::testing {

class LiveHeap {
 public:
  struct Counts {
    long long bytes = 0;  // as asked for, not as the heap rounds them
    long blocks = 0;
    bool full = false;    // the table ran out of room: the counts are short
  };

  // Counts the blocks allocated on the thread `onlyThread` (0: on any
  // thread); a block is forgotten when it is freed, on whatever thread.
  explicit LiveHeap(DWORD onlyThread = 0)
      : prepared_(Prepare(onlyThread)),
        malloc_("msvcrt.dll", "malloc", reinterpret_cast<void*>(&Malloc)),
        calloc_("msvcrt.dll", "calloc", reinterpret_cast<void*>(&Calloc)),
        realloc_("msvcrt.dll", "realloc", reinterpret_cast<void*>(&Realloc)),
        free_("msvcrt.dll", "free", reinterpret_cast<void*>(&Free)) {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    // From here on every call is noted.
    state.watching = prepared_ && ok();
    LeaveCriticalSection(&state.lock);
  }
  ~LiveHeap() {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    state.watching = false;
    if (state.slots) VirtualFree(state.slots, 0, MEM_RELEASE);
    state.slots = nullptr;
    LeaveCriticalSection(&state.lock);
    // The patches go back with the members; a call that comes into one of
    // ours meanwhile goes on to the original and notes nothing.
  }
  LiveHeap(const LiveHeap&) = delete;
  LiveHeap& operator=(const LiveHeap&) = delete;

  bool ok() const { return prepared_ && malloc_.ok() && calloc_.ok() && realloc_.ok() && free_.ok(); }

  Counts counts() const {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    const Counts counts = state.counts;
    LeaveCriticalSection(&state.lock);
    return counts;
  }

 private:
  using MallocFunction = void* __cdecl(std::size_t);
  using CallocFunction = void* __cdecl(std::size_t, std::size_t);
  using ReallocFunction = void* __cdecl(void*, std::size_t);
  using FreeFunction = void __cdecl(void*);

  // Open addressing over the block's address; a quarter of a million live
  // blocks is far more than the program holds.
  static constexpr int kSlotBits = 18;
  static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
  struct Slot {
    std::uintptr_t block;  // 0: empty
    std::size_t size;
  };

  struct State {
    State() { InitializeCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    Slot* slots = nullptr;
    DWORD onlyThread = 0;
    Counts counts;
    bool watching = false;
    MallocFunction* malloc = nullptr;
    CallocFunction* calloc = nullptr;
    ReallocFunction* realloc = nullptr;
    FreeFunction* free = nullptr;
  };
  static State& Shared() {
    static State state;
    return state;
  }

  // The originals are in place before the first call can come to ours: a
  // thread of the program may allocate while the patches go in.
  static bool Prepare(DWORD onlyThread) {
    State& state = Shared();
    const HMODULE library = GetModuleHandleW(L"msvcrt.dll");
    if (!library) return false;
    const auto find = [library](const char* name) { return reinterpret_cast<void*>(GetProcAddress(library, name)); };
    state.malloc = reinterpret_cast<MallocFunction*>(find("malloc"));
    state.calloc = reinterpret_cast<CallocFunction*>(find("calloc"));
    state.realloc = reinterpret_cast<ReallocFunction*>(find("realloc"));
    state.free = reinterpret_cast<FreeFunction*>(find("free"));
    state.slots = static_cast<Slot*>(
        VirtualAlloc(nullptr, sizeof(Slot) << kSlotBits, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    state.onlyThread = onlyThread;
    state.counts = {};
    return state.malloc && state.calloc && state.realloc && state.free && state.slots;
  }

  static std::size_t Home(std::uintptr_t block) {
    return static_cast<std::size_t>((std::uint64_t(block) >> 3) * 0x9E3779B97F4A7C15ull >> (64 - kSlotBits));
  }

  // Under the lock, from here to Forget.
  static void Note(State& state, void* block, std::size_t size) {
    if (!block || !state.watching) return;
    if (state.onlyThread && GetCurrentThreadId() != state.onlyThread) return;
    const auto key = reinterpret_cast<std::uintptr_t>(block);
    std::size_t at = Home(key);
    for (std::size_t probes = 0; state.slots[at].block != 0; at = (at + 1) & (kSlots - 1)) {
      if (++probes == kSlots / 2) {
        state.counts.full = true;
        return;
      }
    }
    state.slots[at] = {key, size};
    state.counts.bytes += static_cast<long long>(size);
    ++state.counts.blocks;
  }

  static void Forget(State& state, void* block) {
    if (!block || !state.watching) return;
    const auto key = reinterpret_cast<std::uintptr_t>(block);
    std::size_t at = Home(key);
    while (state.slots[at].block != key) {
      if (state.slots[at].block == 0) return;  // not one of the watched blocks
      at = (at + 1) & (kSlots - 1);
    }
    state.counts.bytes -= static_cast<long long>(state.slots[at].size);
    --state.counts.blocks;
    // Moves back each later entry of the run that the hole would cut off
    // from its home slot, so that no lookup stops short at the hole.
    std::size_t hole = at;
    for (std::size_t next = (hole + 1) & (kSlots - 1); state.slots[next].block != 0;
         next = (next + 1) & (kSlots - 1)) {
      const std::size_t home = Home(state.slots[next].block);
      const bool homeInsideRun = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
      if (!homeInsideRun) {
        state.slots[hole] = state.slots[next];
        hole = next;
      }
    }
    state.slots[hole] = {0, 0};
  }

  // The lock is held across each call of the C library, so that a block
  // freed on one thread and given out again on another is noted in order.
  static void* __cdecl Malloc(std::size_t size) {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    void* const block = state.malloc(size);
    Note(state, block, size);
    LeaveCriticalSection(&state.lock);
    return block;
  }
  static void* __cdecl Calloc(std::size_t count, std::size_t size) {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    void* const block = state.calloc(count, size);
    Note(state, block, count * size);  // a product that overflows gives no block
    LeaveCriticalSection(&state.lock);
    return block;
  }
  static void* __cdecl Realloc(void* block, std::size_t size) {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    void* const moved = state.realloc(block, size);
    // A failed realloc leaves the old block as it was; one to size 0 frees it.
    if (moved || size == 0) Forget(state, block);
    Note(state, moved, size);
    LeaveCriticalSection(&state.lock);
    return moved;
  }
  static void __cdecl Free(void* block) {
    State& state = Shared();
    EnterCriticalSection(&state.lock);
    Forget(state, block);
    state.free(block);
    LeaveCriticalSection(&state.lock);
  }

  const bool prepared_;
  ImportPatch malloc_, calloc_, realloc_, free_;
};

}  // namespace tollimer::testing
