// The picture box for the avatar: no border, the system's button-face colour
// as background, a picture at its natural size from the top-left corner.
#pragma once

#include "window.h"

namespace tollimer {

class PicBox : public Window {
 public:
  bool Create(const CreationArgs& args);

  // Draws the box into dc; WM_PAINT and WM_PRINTCLIENT both come here.
  void Paint(HDC dc, const RECT& area);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

}  // namespace tollimer
