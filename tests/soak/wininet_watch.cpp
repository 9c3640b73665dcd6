// Loaded into the running program by the soak probe (soak_probe.exe, command
// "watch"): counts the WinINet handles that the program holds. Wine's WinINet
// handles are no kernel handles, and a request handle left open costs Wine
// only some dozens of bytes once its body has been read, so neither the
// handle count nor the memory of the process shows one; this sees every
// handle that the program opens and closes. It puts its own functions in the
// program's import table entries of InternetOpenA, InternetConnectA,
// HttpOpenRequestA and InternetCloseHandle, and keeps the counts in shared
// memory named after the process, which the probe reads.
#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <cwchar>

#include "wininet_watch.h"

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

WinInetCounts* g_counts;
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
  ++g_counts->live;
  LeaveCriticalSection(&g_lock);
}

void Closed(HINTERNET handle) {
  EnterCriticalSection(&g_lock);
  for (HINTERNET& slot : g_live) {
    if (slot == handle) {
      slot = nullptr;
      ++g_counts->closed;
      --g_counts->live;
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

void Start() {
  wchar_t name[64];
  std::swprintf(name, 64, kWinInetCountsName, static_cast<unsigned long>(GetCurrentProcessId()));
  const HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(WinInetCounts), name);
  if (!mapping) return;
  g_counts = static_cast<WinInetCounts*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(WinInetCounts)));
  if (!g_counts) return;
  InitializeCriticalSection(&g_lock);
  g_open = reinterpret_cast<OpenFunction>(Patch("InternetOpenA", reinterpret_cast<void*>(&Open)));
  g_connect = reinterpret_cast<ConnectFunction>(Patch("InternetConnectA", reinterpret_cast<void*>(&Connect)));
  g_openRequest =
      reinterpret_cast<OpenRequestFunction>(Patch("HttpOpenRequestA", reinterpret_cast<void*>(&OpenRequest)));
  g_close = reinterpret_cast<CloseFunction>(Patch("InternetCloseHandle", reinterpret_cast<void*>(&Close)));
  g_counts->watching = g_open && g_connect && g_openRequest && g_close;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
    Start();
  }
  return TRUE;
}
