// The tone as a square wave of 16-bit samples, for a host that plays it through a sound
// device. ToneOn and ToneOff only set the frequency it goes to (from any thread); the
// samples, filled in on the sound device's thread, fade in and out over ToneRampMs instead
// of starting and stopping with a click, and keep the last frequency while fading out.
#pragma once

#include <atomic>
#include <cstdint>

class SquareWave {
 public:
  static constexpr int SampleRate = 48000;
  static constexpr int Volume = 6000;
  static constexpr int ToneRampMs = 5;

  // 0: silence.
  void SetTone(int tone_hz) {
    tone_hz_.store(tone_hz > 0 ? tone_hz : 0, std::memory_order_relaxed);
  }
  // The next `count` samples; one thread at a time.
  void Fill(int16_t* samples, int count);

 private:
  std::atomic<int> tone_hz_{0};
  int sounding_hz_ = 0;
  double phase_ = 0;
  double amplitude_ = 0;
};
