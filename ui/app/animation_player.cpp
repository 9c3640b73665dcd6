#include "animation_player.h"

#include <utility>

namespace tollimer {

namespace {
// A frame never shows for less than this, so a bad delay cannot make the
// thread spin. The decoder already plays delays of 0 and 10 ms as 100 ms, as
// browsers do.
constexpr std::uint32_t kShortestDelayMs = 10;
}  // namespace

std::unique_ptr<AnimationPlayer> AnimationPlayer::Start(std::vector<std::uint32_t> delaysMs,
                                                        std::function<void()> frameDue) {
  if (delaysMs.size() < 2) return nullptr;
  auto player = std::make_unique<AnimationPlayer>(std::move(delaysMs), std::move(frameDue));
  player->stop_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!player->stop_) return nullptr;
  player->thread_.reset(CreateThread(nullptr, 0, &AnimationPlayer::ThreadMain, player.get(), 0, nullptr));
  if (!player->thread_) return nullptr;
  return player;
}

AnimationPlayer::AnimationPlayer(std::vector<std::uint32_t> delaysMs, std::function<void()> frameDue)
    : delaysMs_(std::move(delaysMs)), frameDue_(std::move(frameDue)) {}

AnimationPlayer::~AnimationPlayer() {
  if (!thread_) return;
  SetEvent(stop_.get());
  WaitForSingleObject(thread_.get(), INFINITE);
}

std::size_t AnimationPlayer::TakeFrame() {
  announced_ = false;
  return frame_;
}

DWORD WINAPI AnimationPlayer::ThreadMain(void* player) {
  static_cast<AnimationPlayer*>(player)->Run();
  return 0;
}

void AnimationPlayer::Run() {
  std::size_t frame = 0;
  for (;;) {
    const std::uint32_t delay = delaysMs_[frame] < kShortestDelayMs ? kShortestDelayMs : delaysMs_[frame];
    // Anything but the delay running out (the stop event, or a wait that
    // failed) ends the thread.
    if (WaitForSingleObject(stop_.get(), delay) != WAIT_TIMEOUT) return;
    frame = (frame + 1) % delaysMs_.size();
    frame_ = frame;
    if (!announced_.exchange(true)) frameDue_();
  }
}

}  // namespace tollimer
