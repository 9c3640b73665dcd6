// The transparent label for the nickname: no background of its own
// (WS_EX_TRANSPARENT), so the window's background shows through, and one
// centred line of text in its colour. It paints the window's background
// under its text itself, so that painting it again gives the same pixels.
//
// The caption is the label's window text, so screen readers and other
// programs read it as they read any control's text.
#pragma once

#include "text.h"
#include "window.h"

namespace tollimer {

class TransLabel : public Window {
 public:
  explicit TransLabel(COLORREF textColour) : textColour_(textColour) {}
  bool Create(const CreationArgs& args);

  // Takes a copy of caption (a byte text in the system's ANSI code page) and
  // shows it at once: what lies under the label is repainted, so no trace of
  // the old caption remains, and the label with it.
  void SetCaption(const Text& caption);


 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Draws the caption into dc, after what lies under the label if asked.
  void Paint(HDC dc, bool withWhatLiesUnder);
  void DrawWhatLiesUnder(HDC dc);

  COLORREF textColour_;
};

}  // namespace tollimer
