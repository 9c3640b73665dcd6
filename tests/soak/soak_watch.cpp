// Loaded into the running program by the soak probe (soak_probe.exe, command
// "watch"), through a window hook on the program's thread: no memory of the
// program is written from outside, which the i386 emulation cannot do. It
// takes two counts that no other process can take under Wine:
// - WinINet handles: Wine's are no kernel handles, and a request handle left
//   open costs Wine only some dozens of bytes once its body has been read, so
//   neither the handle count nor the memory of the process shows one. The
//   watch puts its own functions in the program's import table entries of
//   InternetOpenA, InternetConnectA, HttpOpenRequestA and InternetCloseHandle
//   and counts the handles that are open.
// - GDI objects: Wine answers GetGuiResources with 0; the process's GDI
//   handle table, which its PEB points to, has one entry per object. Counted
//   when the probe sends the count message to the main window.
// The counts go to shared memory named after the process, which the probe
// reads.
#include <windows.h>
#include <wininet.h>
#include <winternl.h>

#include <cstring>
#include <cwchar>

#include "soak_watch.h"

namespace {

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

// Puts replacement in the main program's import table entry of a WinINet
// function; the original, or null when the program does not import it.
void* Patch(const char* function, void* replacement) {
  auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* const nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "wininet.dll") != 0) continue;
    const auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* address = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; name->u1.AddressOfData; ++name, ++address) {
      if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      void** slot = reinterpret_cast<void**>(&address->u1.Function);
      DWORD protection;
      VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
      void* const original = *slot;
      *slot = replacement;
      VirtualProtect(slot, sizeof *slot, protection, &protection);
      return original;
    }
  }
  return nullptr;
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
bool IsTheProgram() {
  auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* const nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "wininet.dll") == 0) return true;
  }
  return false;
}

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
  g_open = reinterpret_cast<OpenFunction>(Patch("InternetOpenA", reinterpret_cast<void*>(&Open)));
  g_connect = reinterpret_cast<ConnectFunction>(Patch("InternetConnectA", reinterpret_cast<void*>(&Connect)));
  g_openRequest =
      reinterpret_cast<OpenRequestFunction>(Patch("HttpOpenRequestA", reinterpret_cast<void*>(&OpenRequest)));
  g_close = reinterpret_cast<CloseFunction>(Patch("InternetCloseHandle", reinterpret_cast<void*>(&Close)));
  g_counts->watching = g_open && g_connect && g_openRequest && g_close;
}

}  // namespace

// The hook that the probe sets on the program's thread (WH_CALLWNDPROC): it
// brings the watch into the process, and counts when asked.
extern "C" __declspec(dllexport) LRESULT CALLBACK WatchHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && g_counts && reinterpret_cast<const CWPSTRUCT*>(lParam)->message == g_countMessage) {
    g_counts->gdi = GdiObjects();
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
