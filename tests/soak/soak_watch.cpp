// Loaded into the running program by the soak probe (soak_probe.exe, command
// "watch"), through a window hook on the program's thread: no memory of the
// program is written from outside, which the i386 emulation cannot do. It
// takes three counts that no other process can take under Wine:
// - WinINet handles: Wine's are no kernel handles, and a request handle left
//   open costs Wine only some dozens of bytes once its body has been read, so
//   neither the handle count nor the memory of the process shows one. The
//   watch puts its own functions in the program's import table entries of
//   InternetOpenA, InternetConnectA, HttpOpenRequestA and InternetCloseHandle
//   and counts the handles that are open.
// - GDI objects: Wine answers GetGuiResources with 0; the process's GDI
//   handle table, which its PEB points to, has one entry per object. Counted
//   when the probe sends the count message to the main window.
// - The heap that the program's own code holds: its calls of the C
//   library's allocation functions, through its import table (live_heap.h).
//   Wine's own allocations, which grow with every request and paste, are
//   not among them, so a leak of the program's shows however small.
// The counts go to shared memory named after the process, which the probe
// reads.
#include <windows.h>
#include <wininet.h>
#include <winternl.h>

#include <cwchar>
#include <type_traits>

#include "import_patch.h"
#include "live_heap.h"
#include "soak_watch.h"

namespace {

using tollimer::testing::ImportPatch;
using tollimer::testing::LiveHeap;
using OpenFunction = HINTERNET(WINAPI*)(LPCSTR, DWORD, LPCSTR, LPCSTR, DWORD);
using ConnectFunction = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, INTERNET_PORT, LPCSTR, LPCSTR, DWORD, DWORD,
                                           DWORD_PTR);
using OpenRequestFunction = HINTERNET(WINAPI*)(HINTERNET, LPCSTR, LPCSTR, LPCSTR, LPCSTR, LPCSTR*, DWORD, DWORD_PTR);
using CloseFunction = BOOL(WINAPI*)(HINTERNET);

OpenFunction g_open;
ConnectFunction g_connect;
OpenRequestFunction g_openRequest;
CloseFunction g_close;

WatchCounts* g_counts;
const LiveHeap* g_heap;
UINT g_countMessage;
CRITICAL_SECTION g_lock;
// The handles open now; few at any time.
HINTERNET g_live[256];

void Opened(HINTERNET handle) {
  if (!handle) return;
  EnterCriticalSection(&g_lock);
  for (HINTERNET& slot : g_live) {
    if (!slot) {
      slot = handle;
      break;
    }
  }
  ++g_counts->opened;
  ++g_counts->wininet;
  LeaveCriticalSection(&g_lock);
}

void Closed(HINTERNET handle) {
  EnterCriticalSection(&g_lock);
  for (HINTERNET& slot : g_live) {
    if (slot == handle) {
      slot = nullptr;
      ++g_counts->closed;
      --g_counts->wininet;
      break;
    }
  }
  LeaveCriticalSection(&g_lock);
}

HINTERNET WINAPI Open(LPCSTR agent, DWORD access, LPCSTR proxy, LPCSTR bypass, DWORD flags) {
  const HINTERNET handle = g_open(agent, access, proxy, bypass, flags);
  Opened(handle);
  return handle;
}

HINTERNET WINAPI Connect(HINTERNET internet, LPCSTR server, INTERNET_PORT port, LPCSTR user, LPCSTR password,
                         DWORD service, DWORD flags, DWORD_PTR context) {
  const HINTERNET handle = g_connect(internet, server, port, user, password, service, flags, context);
  Opened(handle);
  return handle;
}

HINTERNET WINAPI OpenRequest(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version, LPCSTR referrer,
                             LPCSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
  const HINTERNET handle =
      g_openRequest(connection, verb, object, version, referrer, acceptTypes, flags, context);
  Opened(handle);
  return handle;
}

BOOL WINAPI Close(HINTERNET handle) {
  const BOOL closed = g_close(handle);
  if (closed) Closed(handle);
  return closed;
}

// The entries of the process's GDI handle table that hold an object.
LONG GdiObjects() {
  using QueryProcess = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<QueryProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  PROCESS_BASIC_INFORMATION basic{};
  if (!query || query(GetCurrentProcess(), 0 /* ProcessBasicInformation */, &basic, sizeof basic, nullptr) < 0) {
    return -1;
  }
  const auto* peb = reinterpret_cast<const BYTE*>(basic.PebBaseAddress);
  constexpr std::size_t kTableOffset = sizeof(void*) == 8 ? 0xF8 : 0x94;
  struct Entry {
    UINT64 object;
    ULONG owner;
    USHORT unique;
    UCHAR type, flags;
    UINT64 user;
  };
  const auto* table = *reinterpret_cast<const Entry* const*>(peb + kTableOffset);
  if (!table) return -1;
  LONG used = 0;
  for (std::size_t i = 0; i < 0x10000; ++i) used += table[i].type != 0;
  return used;
}

// Whether the program that this process runs imports WinINet: only the
// program is watched, not the probe that loads the watch to set its hook.
bool IsTheProgram() { return ImportPatch::Imported("wininet.dll", "InternetOpenA"); }

void Start(HINSTANCE self) {
  if (!IsTheProgram()) return;
  // Stays loaded when the hook that brought it goes.
  HMODULE pinned;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                     reinterpret_cast<LPCWSTR>(self), &pinned);
  wchar_t name[64];
  std::swprintf(name, 64, kWatchCountsName, static_cast<unsigned long>(GetCurrentProcessId()));
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(WatchCounts), name);
  if (!mapping) return;
  g_counts = static_cast<WatchCounts*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(WatchCounts)));
  if (!g_counts) return;
  g_countMessage = RegisterWindowMessageW(kWatchCountMessage);
  InitializeCriticalSection(&g_lock);
  // For the rest of the process's life.
  static const ImportPatch open("wininet.dll", "InternetOpenA", reinterpret_cast<void*>(&Open));
  static const ImportPatch connect("wininet.dll", "InternetConnectA", reinterpret_cast<void*>(&Connect));
  static const ImportPatch openRequest("wininet.dll", "HttpOpenRequestA", reinterpret_cast<void*>(&OpenRequest));
  static const ImportPatch close("wininet.dll", "InternetCloseHandle", reinterpret_cast<void*>(&Close));
  g_open = open.original<std::remove_pointer_t<OpenFunction>>();
  g_connect = connect.original<std::remove_pointer_t<ConnectFunction>>();
  g_openRequest = openRequest.original<std::remove_pointer_t<OpenRequestFunction>>();
  g_close = close.original<std::remove_pointer_t<CloseFunction>>();
  static const LiveHeap heap;
  g_heap = &heap;
  g_counts->watching = open.ok() && connect.ok() && openRequest.ok() && close.ok() && heap.ok();
}

}  // namespace

// The hook that the probe sets on the program's thread (WH_CALLWNDPROC): it
// brings the watch into the process, and counts when asked.
extern "C" __declspec(dllexport) LRESULT CALLBACK WatchHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_counts && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == g_countMessage) {
    g_counts->gdi = GdiObjects();
    if (g_heap) {
      const LiveHeap::Counts own = g_heap->counts();
      g_counts->ownBytes = own.bytes;
      g_counts->ownBlocks = own.blocks;
      g_counts->ownFull = own.full;
    }
    g_counts->counted = static_cast<LONG>(reinterpret_cast<const CWPSTRUCT*>(lParam)->wParam);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    Start(instance);
  }
  return TRUE;
}
