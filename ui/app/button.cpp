/*
 * Creates the system's button control and sets its font.
 */
#include "button.h"

namespace tollimer {

bool Button::Create(const CreationArgs& args) {
  if (!CreateSystemControl(L"BUTTON", args)) return false;
  // Without this, the button draws in the system font.
  SendMessageW(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(DefaultGuiFont()), FALSE);
  return true;
}

}  // namespace tollimer
