// The tool's message box for a window of its own: owner-less and task-modal,
// so that every window of the thread takes no input while it is up, and
// the window in front again when it closes.
#pragma once

#include <windows.h>

namespace tollimer {

// Shows text and caption with an OK button and no icon, and returns when
// the user has closed the box; window is then the foreground window again,
// with the focus where it was.
void ShowTaskModalMessage(HWND window, const wchar_t* text, const wchar_t* caption);

}  // namespace tollimer
