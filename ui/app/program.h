// Start-up, the event loop and the end of the program.
#pragma once

#include <windows.h>

namespace tollimer {

// Initialises OLE, builds and shows the main window (its browser box
// embedding a control of browserClass) and runs the event loop until the
// window is gone: 0. When the window cannot be built, an error message box
// without owner and -1; no window of the tool is shown before it. Either
// way the fetches' internet handle is closed before it returns.
int RunProgram(const CLSID& browserClass);

}  // namespace tollimer
