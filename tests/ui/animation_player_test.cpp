// The animation player on its own: frames in order and round again, one
// announcement until the frame is taken, and a prompt stop.
#include "animation_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tollimer::test {
namespace {

using namespace std::chrono_literals;

// Plays and records the announcements; when `take` is set each one takes the
// frame at once, as the picture box does when its message arrives.
class Recorder {
 public:
  Recorder(std::vector<std::uint32_t> delaysMs, bool take) : take_(take) {
    // Held while starting, so the first announcement finds the player.
    std::lock_guard<std::mutex> lock(mutex_);
    player_ = AnimationPlayer::Start(std::move(delaysMs), [this] { Announce(); });
  }
  ~Recorder() { Stop(); }

  bool playing() {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_ != nullptr;
  }
  // Stops the player; the lock is not held while it joins its thread, which
  // may be waiting for it in Announce.
  void Stop() {
    std::unique_ptr<AnimationPlayer> player;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      player = std::move(player_);
    }
  }
  std::size_t Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return player_->TakeFrame();
  }
  // Waits until `count` announcements have come, or a generous time is up.
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return count_ >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
  }
  std::vector<std::size_t> frames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
  }

 private:
  void Announce() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    if (take_ && player_) frames_.push_back(player_->TakeFrame());
    changed_.notify_all();
  }

  const bool take_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<AnimationPlayer> player_;
  int count_ = 0;
  std::vector<std::size_t> frames_;
};

TEST(AnimationPlayerTest, NothingToPlayForFewerThanTwoFrames) {
  EXPECT_EQ(AnimationPlayer::Start({100}, [] {}), nullptr);
  EXPECT_EQ(AnimationPlayer::Start({}, [] {}), nullptr);
}

TEST(AnimationPlayerTest, ShowsTheFramesInOrderAndStartsOver) {
  // A frame of 0 ms must not make the thread spin; it is still shown.
  Recorder recorder({20, 0, 30}, true);
  ASSERT_TRUE(recorder.playing());
  ASSERT_TRUE(recorder.WaitFor(7));
  recorder.Stop();
  const std::vector<std::size_t> frames = recorder.frames();
  ASSERT_GE(frames.size(), 7u);
  EXPECT_EQ(frames[0], 1u);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], (frames[i - 1] + 1) % 3) << i;
}

TEST(AnimationPlayerTest, AnnouncesOnceUntilTheFrameIsTaken) {
  Recorder recorder({10, 10}, false);
  ASSERT_TRUE(recorder.WaitFor(1));
  // Many frames fall due meanwhile; none is announced while the first
  // announcement is not answered.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(recorder.count(), 1);
  recorder.Take();
  EXPECT_TRUE(recorder.WaitFor(2));
}

TEST(AnimationPlayerTest, StopsAtOnceInTheMiddleOfALongFrame) {
  // Hour-long frames: stopping must wake the thread, not wait a frame out.
  Recorder recorder({3600 * 1000, 3600 * 1000}, true);
  ASSERT_TRUE(recorder.playing());
  const auto start = std::chrono::steady_clock::now();
  recorder.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_EQ(recorder.count(), 0);
}

}  // namespace
}  // namespace tollimer::test
