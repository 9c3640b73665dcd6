// The transparent label for the nickname: no background of its own
// (WS_EX_TRANSPARENT), so the window's background shows through, and one
// centred line of text in its colour.
#pragma once

#include "window.h"

namespace tollimer {

class TransLabel : public Window {
 public:
  explicit TransLabel(COLORREF textColour) : textColour_(textColour) {}
  bool Create(const CreationArgs& args);

  // Draws the caption into dc; WM_PAINT and WM_PRINTCLIENT both come here.
  void Paint(HDC dc);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  COLORREF textColour_;
};

}  // namespace tollimer
