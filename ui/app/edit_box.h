// The single-line edit box for the QQ number. Its text line is one line of
// its font high and centred vertically: the bands above and below belong to
// the frame (the non-client area), so they are painted in the box's
// background and a click there does not move the caret.
#pragma once

#include "text.h"
#include "window.h"

namespace tollimer {

class EditBox : public Window {
 public:
  bool Create(const CreationArgs& args);

  // The whole text, as a byte text in the system's ANSI code page.
  Text Content() const;

  // The parent's answer to WM_CTLCOLOREDIT for this box: black on white.
  HBRUSH Colours(HDC dc) const;

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void CentreTextLine(RECT& client) const;
  void PaintBands();
  int LineHeight() const;
};

}  // namespace tollimer
