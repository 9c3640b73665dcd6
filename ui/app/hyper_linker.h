// A link box: a small window that draws its caption centred in one of three
// colours (normal, under the mouse, visited), shows a pointing hand, and
// opens its web address through the shell when the left button goes down on
// it.
//
// While the mouse is over the box, the box holds the mouse capture, so that
// it sees the first move outside and can give up its hover colour there, and
// asks the system to say when the mouse leaves it (which is how it hears of
// a move onto another program's window).
#pragma once

#include "window.h"

namespace tollimer {

// The fixed settings of one link box (colours are COLORREF values).
struct LinkSettings {
  // Stands for the system's button-face colour, read at each painting.
  static constexpr COLORREF kButtonFace = 0xFF000000;

  const char* address;  // byte text in the ANSI code page
  COLORREF normalColour;
  COLORREF visitedColour;
  COLORREF hoverColour;
  COLORREF backgroundColour = kButtonFace;
};

class HyperLinker : public Window {
 public:
  explicit HyperLinker(const LinkSettings& settings) : settings_(settings) {}
  bool Create(const CreationArgs& args);

  // Opens the box's web address: through the shell, else with the command
  // that the system has for web pages. show is the show command for a
  // program that is started. Whether the address was opened.
  bool OpenLinkTarget(int show);

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Draws the box into dc; WM_PAINT and WM_PRINTCLIENT both come here.
  void Paint(HDC dc, const RECT& area);
  void OnMouseMove(POINT point);
  // Captures the mouse for the box and tracks its leaving.
  void HoldTheMouse();
  // The mouse has left: back to the normal or visited colour.
  void EndHover();
  void OnLeftButtonDown();
  // Repaints at once, without erasing first.
  void Repaint();

  LinkSettings settings_;
  bool hover_ = false;
  bool visited_ = false;  // the last press opened the address
};

}  // namespace tollimer
