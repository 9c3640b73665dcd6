#include "animation_player.h"

#include <chrono>
#include <system_error>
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
  try {
    player->thread_ = std::thread([raw = player.get()] { raw->Run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return player;
}

AnimationPlayer::AnimationPlayer(std::vector<std::uint32_t> delaysMs, std::function<void()> frameDue)
    : delaysMs_(std::move(delaysMs)), frameDue_(std::move(frameDue)) {}

AnimationPlayer::~AnimationPlayer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::size_t AnimationPlayer::TakeFrame() {
  announced_ = false;
  return frame_;
}

void AnimationPlayer::Run() {
  std::size_t frame = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    const std::uint32_t delay = delaysMs_[frame] < kShortestDelayMs ? kShortestDelayMs : delaysMs_[frame];
    if (wake_.wait_for(lock, std::chrono::milliseconds(delay), [this] { return stopping_; })) return;
    frame = (frame + 1) % delaysMs_.size();
    frame_ = frame;
    // Called under the lock: the destructor cannot finish while it runs.
    if (!announced_.exchange(true)) frameDue_();
  }
}

}  // namespace tollimer
