// A link box: a small window that draws its caption centred and leads to a
// web address.
#pragma once

#include "window.h"

namespace tollimer {

// The fixed settings of one link box (colours are COLORREF values).
struct LinkSettings {
  const char* address;  // byte text in the ANSI code page
  COLORREF normalColour;
  COLORREF visitedColour;
  COLORREF hoverColour;
};

class HyperLinker : public Window {
 public:
  explicit HyperLinker(const LinkSettings& settings) : settings_(settings) {}
  bool Create(const CreationArgs& args);

  // Draws the box into dc; WM_PAINT and WM_PRINTCLIENT both come here.
  void Paint(HDC dc, const RECT& area);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  LinkSettings settings_;
};

}  // namespace tollimer
