// A clock for a host's pacing that moves only when a test moves it, and counts the times the
// screen was shown by it.
#pragma once

#include <atomic>
#include <chrono>

#include "hosts/common/pacing.h"

class FakePresentClock final : public PresentClock {
 public:
  TimePoint Now() const override { return now_.load(); }
  void Presented(TimePoint, TimePoint) override { ++presented_; }

  void Advance(std::chrono::milliseconds by) { now_ = now_.load() + by; }
  int PresentedCount() const { return presented_; }

 private:
  // Far from zero, so that no host takes the start for "never".
  std::atomic<TimePoint> now_{TimePoint{} + std::chrono::hours(1)};
  std::atomic<int> presented_ = 0;
};
