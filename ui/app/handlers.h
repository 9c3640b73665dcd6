// The handlers of the main window's three events. Each is a short
// straight-line routine: read a control, build a text with the lookup and
// contact rules, call an operation, write a control. They run on the
// user-interface thread, called straight from the event delivery.
#pragma once

#include <cstdint>
#include <functional>

#include "text.h"

namespace tollimer {

class MainWindow;

// The text of 编辑框1 has changed: from five bytes on, the avatar of the
// number goes into 图片框1 and its nickname into 透明标签1, both fetched
// with HttpReadFile while the window waits.
void OnNumberChanged(MainWindow& form);

// How the lookup fetches an address. The tests put a fetch of a loopback
// server in HttpReadFile's place, since the hosts are fixed in the build.
using Fetch = std::function<Bytes(const Text& address)>;
// OnNumberChanged with the fetch given.
void LookUpNumber(MainWindow& form, const Fetch& fetch);

// 按钮1 was clicked: hands the number to the QQ client through the hidden
// browser box, or asks for one when the edit box is empty.
void OnAddClicked(MainWindow& form);

// The left button went down on 超级链接框2, at x, y of its client area; key
// state bits: 1 Ctrl, 2 Shift, 4 Alt. Returns no value, so the press goes
// on to the link box.
void OnAuthorLinkPressed(MainWindow& form, std::uint16_t x, std::uint16_t y, std::uint32_t keyState);

}  // namespace tollimer
