// What wininet_watch.dll shares with the soak probe: the WinINet handles that
// the program holds, in memory named after the program's process id.
#pragma once

#include <windows.h>

inline constexpr wchar_t kWinInetCountsName[] = L"Local\\TollimerSoakWinInet-%lu";

struct WinInetCounts {
  volatile LONG watching;  // 1 once every function is watched
  volatile LONG live;      // open now
  volatile LONG opened;    // since the watch began
  volatile LONG closed;
};
