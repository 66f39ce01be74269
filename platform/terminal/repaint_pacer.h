// Paces the repaints that resizes of the terminal ask for: at most one per
// frame time, however many resizes come (a window dragged, or a storm of
// SIGWINCH). A resize after a quiet spell repaints at once; one that comes
// sooner is owed, and the repaint comes when the frame time is up, once for
// all the resizes in between. It owns no clock: the caller gives the time.
#pragma once

#include <chrono>
#include <optional>

namespace quilby {

class RepaintPacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds frame_time{20};

  // A resize at `now`. True: repaint now. False: the repaint is owed until
  // deadline().
  bool resized(Clock::time_point now) {
    if (last_ && now - *last_ < frame_time) {
      owed_ = true;
      return false;
    }
    last_ = now;
    owed_ = false;
    return true;
  }

  // When the repaint owed is to be made; nothing when none is owed.
  std::optional<Clock::time_point> deadline() const {
    if (!owed_) return std::nullopt;
    return *last_ + frame_time;
  }

  // True when a repaint is owed and its time has come: make it now.
  bool due(Clock::time_point now) {
    if (!owed_ || now < *last_ + frame_time) return false;
    last_ = now;
    owed_ = false;
    return true;
  }

 private:
  std::optional<Clock::time_point> last_;  // the last repaint
  bool owed_ = false;
};

}  // namespace quilby
