/*
 * Generates the tone sample by sample, carrying phase and amplitude from call to call so that
 * consecutive buffers join without a jump.
 */
#include "hosts/common/square_wave.h"

#include <algorithm>

void SquareWave::Fill(int16_t* samples, int count) {
  // 6000 * 1000 / (5 * 48000) = 25 a sample: a full fade takes 240 samples.
  constexpr double Step = static_cast<double>(Volume) * 1000 / (ToneRampMs * SampleRate);
  int wanted_hz = tone_hz_.load(std::memory_order_relaxed);
  if (wanted_hz > 0) sounding_hz_ = wanted_hz;
  double target = wanted_hz > 0 ? Volume : 0;
  for (int i = 0; i < count; ++i) {
    amplitude_ = amplitude_ < target ? std::min(target, amplitude_ + Step)
                                     : std::max(target, amplitude_ - Step);
    phase_ += static_cast<double>(sounding_hz_) / SampleRate;
    if (phase_ >= 1) phase_ -= 1;
    double level = phase_ < 0.5 ? amplitude_ : -amplitude_;
    samples[i] = static_cast<int16_t>(level);
  }
}
