// The picture box for the avatar: no border, the system's button-face colour
// as background, a picture at its natural size from the top-left corner, cut
// off at the box's edges.
//
// The box keeps a copy of the bytes it was given and the picture decoded
// from them (ui/picture), or none when they are no picture it can show. An
// animated GIF is played by an AnimationPlayer, the one thread of the tool
// besides the user-interface thread; it is stopped and joined before the box
// takes another picture or goes away.
#pragma once

#include <cstddef>
#include <memory>

#include "animation_player.h"
#include "picture.h"
#include "text.h"
#include "window.h"

namespace tollimer {

class PicBox : public Window {
 public:
  PicBox() = default;
  ~PicBox() override;

  bool Create(const CreationArgs& args);

  // Shows the picture in bytes, or none; repainted when the window next
  // paints. The caller may release its bytes at once.
  void SetPicture(const Bytes& bytes);

  bool HasPicture() const { return !picture_.empty(); }
  // The copy of the bytes last given.
  const Bytes& StoredBytes() const { return bytes_; }
  bool Animating() const { return player_ != nullptr; }
  // The frame on show, 0 for a still picture.
  std::size_t ShownFrame() const { return frame_; }

 private:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Draws the box into dc; WM_PAINT and WM_PRINTCLIENT both come here.
  void Paint(HDC dc, const RECT& area);
  void StopAnimation();

  Bytes bytes_;
  picture::Picture picture_;
  std::size_t frame_ = 0;
  std::unique_ptr<AnimationPlayer> player_;
};

}  // namespace tollimer
