// What soak_watch.dll, loaded into the running program, shares with the soak
// probe: counts that only the program's own process can take, in memory
// named after its process id.
#pragma once

#include <windows.h>

inline constexpr wchar_t kWatchCountsName[] = L"Local\\TollimerSoakWatch-%lu";
// Sent to the program's main window with a number in wParam: the watch
// refreshes the counts that it takes on demand before the window sees the
// message (which it ignores), and then sets `counted` to that number.
inline constexpr wchar_t kWatchCountMessage[] = L"TollimerSoakWatchCount";

struct WatchCounts {
  volatile LONG watching;  // 1 once every WinINet function is watched
  volatile LONG wininet;   // WinINet handles open now
  volatile LONG opened;    // WinINet handles opened since the watch began
  volatile LONG closed;
  volatile LONG counted;   // the number of the last count message, once counted
  volatile LONG gdi;       // GDI objects, at the last count; -1 when they could not be counted
  // The heap that the program's own code holds (live_heap.h), at the last
  // count: bytes as asked for and blocks, both since the watch began, and
  // whether the watch's table ran out of room.
  volatile LONGLONG ownBytes;
  volatile LONG ownBlocks;
  volatile LONG ownFull;
};
