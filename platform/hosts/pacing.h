// When a host shows the screen while the program draws: at most once a frame (about 60
// times a second), and less often when showing is slow, so that it never takes more than a
// tenth of the drawing time.
#pragma once

#include <algorithm>
#include <chrono>

class PresentThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using Milliseconds = std::chrono::duration<double, std::milli>;
  static constexpr Milliseconds Frame{1000.0 / 60};
  static constexpr double MaxPresentShare = 0.1;

  // Whether a frame has passed since the screen was last shown (always before the first).
  bool FrameDue(Clock::time_point now) const { return !shown_ || now - last_ >= Frame; }
  // Whether showing the screen now keeps it within its share of the drawing time.
  bool DrawingDue(Clock::time_point now) const { return !shown_ || now - last_ >= interval_; }
  // Notes that showing the screen took from `start` to `end`.
  void Shown(Clock::time_point start, Clock::time_point end) {
    last_ = end;
    shown_ = true;
    Milliseconds cost = end - start;
    interval_ = std::max(Frame, cost / MaxPresentShare - cost);
  }
  void Shown(Clock::time_point at) { Shown(at, at); }

 private:
  bool shown_ = false;
  Clock::time_point last_{};
  Milliseconds interval_ = Frame;
};
