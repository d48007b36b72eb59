/*
 * Checks the samples SquareWave produces: silence without a tone, period and volume with one, and
 * the fade at both ends. A wave carries its fade from one Fill to the next, so a test sets the
 * tone, draws the ramp's samples and then measures what follows.
 */
#include "hosts/common/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Multiplied before the division by 1000, as integers would otherwise lose the fraction of a
// second.
constexpr int RampSamples = SquareWave::ToneRampMs * SquareWave::SampleRate / 1000;

std::vector<int16_t> Samples(SquareWave& wave, int count) {
  std::vector<int16_t> samples(static_cast<std::size_t>(count));
  wave.Fill(samples.data(), count);
  return samples;
}

int Peak(const std::vector<int16_t>& samples) {
  int peak = 0;
  // As an int, the magnitude of -32768 still fits.
  for (int16_t sample : samples) peak = std::max(peak, std::abs(int{sample}));
  return peak;
}

TEST(SquareWaveTest, SilentUntilATone) {
  SquareWave wave;
  EXPECT_EQ(Peak(Samples(wave, 1000)), 0);
  wave.SetTone(-5);
  EXPECT_EQ(Peak(Samples(wave, 1000)), 0);
}

// Half of each period high and half low, at the full volume once faded in.
TEST(SquareWaveTest, ToneHasItsPeriodAndVolume) {
  const struct {
    int tone_hz;
    int high_samples;  // of one period, SampleRate / tone_hz
  } cases[] = {{1000, 24}, {440, 55}, {4000, 6}};
  for (const auto& c : cases) {
    SquareWave wave;
    wave.SetTone(c.tone_hz);
    // Thrown away: this only takes the wave past its fade-in.
    Samples(wave, RampSamples);
    int period = SquareWave::SampleRate / c.tone_hz;
    std::vector<int16_t> samples = Samples(wave, 100 * period);
    EXPECT_EQ(Peak(samples), SquareWave::Volume) << c.tone_hz;
    long high = std::count(samples.begin(), samples.end(), SquareWave::Volume);
    long low = std::count(samples.begin(), samples.end(), -SquareWave::Volume);
    EXPECT_EQ(high + low, static_cast<long>(samples.size())) << c.tone_hz;
    // The mean over 100 periods; at 440 Hz, 54 to 56 high samples pass.
    EXPECT_NEAR(static_cast<double>(high) / 100, c.high_samples, 1.0) << c.tone_hz;
  }
}

// No click: the level rises and falls over the ramp, never in one step.
TEST(SquareWaveTest, FadesInAndOutOverTheRamp) {
  SquareWave wave;
  wave.SetTone(1000);
  std::vector<int16_t> rising = Samples(wave, RampSamples);
  EXPECT_LT(std::abs(int{rising.front()}), SquareWave::Volume / 10);
  EXPECT_EQ(std::abs(int{rising.back()}), SquareWave::Volume);
  wave.SetTone(0);
  std::vector<int16_t> falling = Samples(wave, RampSamples);
  EXPECT_GT(std::abs(int{falling.front()}), SquareWave::Volume * 9 / 10);
  EXPECT_EQ(falling.back(), 0);
  EXPECT_EQ(Peak(Samples(wave, 1000)), 0);
  for (std::size_t i = 1; i < rising.size(); ++i) {
    // Magnitudes are compared, so the square wave's own jump from high to low is no step here.
    EXPECT_LE(std::abs(std::abs(int{rising[i]}) - std::abs(int{rising[i - 1]})),
              SquareWave::Volume / 100)
        << i;
  }
}

}  // namespace
