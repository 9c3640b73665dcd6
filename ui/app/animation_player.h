// Plays an animation's frames in turn, on a thread of its own: the thread
// waits out the delay of the frame on show, moves on to the next one (after
// the last, the first again) and calls frameDue. The picture box answers
// frameDue by posting itself a message and shows TakeFrame() when the message
// arrives, so frames that fall due while the user-interface thread is busy
// (a lookup's fetch) collapse into one message instead of piling up.
//
// Stopping is prompt: the destructor sets the stop event, which ends the
// thread's wait at once, and joins the thread, so frameDue is never called
// once the player is gone. The thread and the event are plain Win32 objects:
// std::thread would link the whole POSIX thread runtime into the program for
// this one thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tollimer {

class AnimationPlayer {
 public:
  // Starts playing at frame 0; nothing when there are fewer than two frames
  // or the thread cannot be started (the first frame then stays on show).
  // frameDue runs on the player's thread.
  static std::unique_ptr<AnimationPlayer> Start(std::vector<std::uint32_t> delaysMs,
                                                std::function<void()> frameDue);
  // Start's part before the thread: nothing runs yet.
  AnimationPlayer(std::vector<std::uint32_t> delaysMs, std::function<void()> frameDue);
  ~AnimationPlayer();
  AnimationPlayer(const AnimationPlayer&) = delete;
  AnimationPlayer& operator=(const AnimationPlayer&) = delete;

  // The frame that is due now; the next change calls frameDue again.
  std::size_t TakeFrame();

 private:
  struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
  };
  using UniqueHandle = std::unique_ptr<void, HandleCloser>;

  static DWORD WINAPI ThreadMain(void* player);
  void Run();

  const std::vector<std::uint32_t> delaysMs_;
  const std::function<void()> frameDue_;
  std::atomic<std::size_t> frame_{0};
  // Set when frameDue has been called and TakeFrame not yet.
  std::atomic<bool> announced_{false};
  // Manual-reset: once set, every wait of the thread ends at once.
  UniqueHandle stop_;
  UniqueHandle thread_;
};

}  // namespace tollimer
