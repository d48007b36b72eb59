// When a host shows the screen while the program draws: at most once a frame (about 60
// times a second), and less often when showing is slow, so that it never takes more than a
// tenth of the drawing time. The clock is the host's to hand in: the steady clock in a run,
// a clock of a test's own in the host conformance suite.
#pragma once

#include <algorithm>
#include <chrono>

// Where a host's pacing reads the time, and hears of each time the screen was shown.
class PresentClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual TimePoint Now() const = 0;
  // The screen was shown from `start` to `end`; a test's clock counts these.
  virtual void Presented(TimePoint, TimePoint) {}

 protected:
  ~PresentClock() = default;
};

// The steady clock; one serves every host.
class SteadyPresentClock final : public PresentClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

inline PresentClock& SteadyClock() {
  static SteadyPresentClock clock;
  return clock;
}

class PresentThrottle {
 public:
  using TimePoint = PresentClock::TimePoint;
  using Milliseconds = std::chrono::duration<double, std::milli>;
  static constexpr Milliseconds Frame{1000.0 / 60};
  static constexpr double MaxPresentShare = 0.1;

  explicit PresentThrottle(PresentClock& clock = SteadyClock()) : clock_(&clock) {}

  TimePoint Now() const { return clock_->Now(); }
  // Whether a frame has passed since the screen was last shown (always before the first).
  bool FrameDue() const { return !shown_ || Now() - last_ >= Frame; }
  // Whether showing the screen now keeps it within its share of the drawing time.
  bool DrawingDue() const { return !shown_ || Now() - last_ >= interval_; }
  // Notes that showing the screen took from `start` to now.
  void ShownSince(TimePoint start) {
    TimePoint end = Now();
    last_ = end;
    shown_ = true;
    Milliseconds cost = end - start;
    interval_ = std::max(Frame, cost / MaxPresentShare - cost);
    clock_->Presented(start, end);
  }
  // Notes that the screen was shown just now, at no cost worth counting.
  void Shown() { ShownSince(Now()); }

 private:
  PresentClock* clock_;
  bool shown_ = false;
  TimePoint last_{};
  Milliseconds interval_ = Frame;
};
