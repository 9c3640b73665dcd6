// Reading back what a control paints: its Paint function rendered into a
// bitmap (WM_PRINTCLIENT), or what the screen shows of it after the window
// has painted.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace tollimer::test {

// The pixels of a client area, row by row, as COLORREF values.
struct ClientPixels {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> colours;

  COLORREF At(int x, int y) const { return colours[static_cast<std::size_t>(y) * width + x]; }
  // How many pixels have exactly this colour.
  int Count(COLORREF colour) const;
};

// What draw paints into a width x height bitmap first filled with
// `underneath`.
ClientPixels Drawn(int width, int height, COLORREF underneath, const std::function<void(HDC)>& draw);

// What the window's Paint draws over a bitmap of the client area's size that
// is first filled with `underneath`, asked with these WM_PRINTCLIENT flags.
ClientPixels PrintClient(HWND window, COLORREF underneath, UINT flags = PRF_CLIENT);

// What the screen shows of the window's client area now.
ClientPixels ScreenClient(HWND window);

// What the screen shows where the window's client area is, read from the
// screen's DC: whatever lies over it included, and for a window of another
// process too, whose own DC reads back black under Wine.
ClientPixels ScreenAtClient(HWND window);

}  // namespace tollimer::test
