// What the system's process list carries about another process. Wine
// answers GetProcessMemoryInfo and GetProcessHandleCount for other processes
// with zeros, but its process list (NtQuerySystemInformation) has the
// thread count and the private bytes (the process's resident anonymous
// memory); its handle count there is the size of the process's handle
// table, not how much of it is in use.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <vector>

namespace tollimer::testing {

struct ProcessCounters {
  unsigned long threads = 0;
  unsigned long handleTableSize = 0;
  unsigned long long privateBytes = 0;
};

// False when the process is not in the list.
inline bool ReadProcessCounters(DWORD processId, ProcessCounters& counters) {
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  std::vector<char> buffer(1 << 20);
  ULONG size = 0;
  if (!query || query(5 /* SystemProcessInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &size) < 0) {
    return false;
  }
  // The documented head of SYSTEM_PROCESS_INFORMATION up to the counters.
  struct ProcessEntry {
    ULONG nextEntryOffset;
    ULONG threadCount;
    BYTE reserved1[48];
    UNICODE_STRING imageName;
    LONG basePriority;
    HANDLE processId;
    HANDLE parentProcessId;
    ULONG handleCount;
    ULONG sessionId;
    ULONG_PTR pageDirectoryBase;
    SIZE_T peakVirtualSize, virtualSize;
    ULONG pageFaultCount;
    SIZE_T peakWorkingSetSize, workingSetSize, quotaPeakPagedPoolUsage, quotaPagedPoolUsage,
        quotaPeakNonPagedPoolUsage, quotaNonPagedPoolUsage, pagefileUsage, peakPagefileUsage, privatePageCount;
  };
  for (std::size_t offset = 0;;) {
    const auto* entry = reinterpret_cast<const ProcessEntry*>(buffer.data() + offset);
    if (reinterpret_cast<ULONG_PTR>(entry->processId) == processId) {
      counters = {entry->threadCount, entry->handleCount, entry->pagefileUsage};
      return true;
    }
    if (entry->nextEntryOffset == 0) return false;
    offset += entry->nextEntryOffset;
  }
}

}  // namespace tollimer::testing
