// The palette generator: three random colour ramps (terrain, cloud, sky) and the sun's
// colour, loaded entry by entry into the DAC. Every call draws its parameters afresh.
#include "palette/palette.h"

#include <cmath>
#include <cstdint>

#include "picture/index_map.h"
#include "platform/graphics.h"
#include "platform/numbers.h"
#include "platform/random.h"

namespace {

// A wave parameter of 64 would make the sky and cloud divisor D(64, W) zero.
constexpr uint16_t ForbiddenWave = 64;
constexpr uint16_t WaveReplacement = 63;
constexpr int MaxLevel = 63;
// A direction draw above this loads its ramp ascending.
constexpr int AscendingAbove = 50;
// The sky blue falls over this many steps; the cloud blue follows it at every second step.
constexpr double BlueSteps = 64;
constexpr int TerrainSteps = TerrainLast - TerrainFirst + 1;
constexpr int CloudSteps = CloudLast - CloudFirst + 1;
constexpr int SkySteps = SkyLast - SkyFirst + 1;

// n - w as a 16-bit unsigned difference: a wave above n wraps to a divisor near 65,536,
// which makes its component flat.
uint16_t WrappedDifference(uint16_t n, uint16_t w) {
  return static_cast<uint16_t>(n - w);
}

uint16_t Halved(uint16_t value) {
  return static_cast<uint16_t>(value / 2);
}

uint16_t WithoutForbiddenWave(uint16_t wave) {
  return wave == ForbiddenWave ? WaveReplacement : wave;
}

// level - level * sin(step / divisor), a wave between 0 and 2 * level. A zero divisor is
// taken as the limit of an ever slower wave, whose sine tends to 0: the component is level.
int TerrainComponent(uint16_t level, int step, uint16_t divisor) {
  if (divisor == 0) return level;
  return Trunc(level - level * std::sin(step / double(divisor)));
}

// The sine of the sky and cloud red and green: a wave whose speed follows `wave`.
double SkySine(uint16_t wave, int step, uint16_t inner) {
  return std::sin(wave * std::sin(step / double(inner)) / WrappedDifference(ForbiddenWave, wave));
}

}  // namespace

void GeneratePalette(DacColor sun_color) {
  uint16_t Wave1 = static_cast<uint16_t>(Random(100) + 20);
  int first = Random(10);
  int second = Random(10);
  // Formed from Wave1 as drawn, before its adjustment below.
  auto Wave2 = static_cast<uint16_t>(Wave1 + second - first);
  auto Wave3 = static_cast<uint16_t>(Random(80) + 40);
  auto RedLevel = static_cast<uint16_t>(Random(43) + 20);
  int c = Random(20);
  int d = Random(40);
  int green = 64 - RedLevel + d - c;
  Wave2 = WithoutForbiddenWave(Wave2);
  Wave1 = WithoutForbiddenWave(Wave1);
  Wave3 = WithoutForbiddenWave(Wave3);
  auto GreenLevel = static_cast<uint16_t>(green > MaxLevel ? MaxLevel : green < 0 ? 0 : green);
  auto BlueLevel = static_cast<uint16_t>(Random(16));
  int TerrainDirection = Random(100);
  RedLevel = Halved(RedLevel);
  GreenLevel = Halved(GreenLevel);
  BlueLevel = Halved(BlueLevel);

  const uint16_t red_divisor = WrappedDifference(TerrainLast, Wave1);
  const uint16_t green_divisor = WrappedDifference(TerrainLast, Wave2);
  const uint16_t blue_divisor = WrappedDifference(TerrainLast, Wave3);
  for (int i = 1; i <= TerrainSteps; ++i) {
    int entry = TerrainDirection > AscendingAbove ? TerrainFirst - 1 + i : TerrainLast + 1 - i;
    SetDacColor(entry, TerrainComponent(RedLevel, i, red_divisor),
                TerrainComponent(GreenLevel, i, green_divisor),
                TerrainComponent(BlueLevel, i, blue_divisor));
  }

  SetDacColor(SunMoonColour, sun_color.red, sun_color.green, sun_color.blue);

  BlueLevel = static_cast<uint16_t>(Random(40) + 20);
  // The sky is at least as blue as it is red and green together (strictly less raises).
  if (2 * BlueLevel < RedLevel + GreenLevel) {
    BlueLevel = static_cast<uint16_t>(RedLevel + GreenLevel);
  }
  RedLevel = Halved(RedLevel);
  GreenLevel = Halved(GreenLevel);
  BlueLevel = Halved(BlueLevel);
  int SkyDirection = Random(100);

  // The clouds take the sky's curves at every second step and brighten along their ramp.
  for (int i = 1; i <= CloudSteps; ++i) {
    SetDacColor(CloudFirst - 1 + i,
                Trunc((i / 4.0 + RedLevel) - RedLevel * SkySine(Wave2, 2 * i, Wave3)),
                Trunc((i / 4.0 + GreenLevel) - GreenLevel * SkySine(Wave3, 2 * i, Wave1)),
                Trunc((i / 2.0 + BlueLevel) - BlueLevel * std::sin(2 * i / BlueSteps)));
  }

  for (int j = 1; j <= SkySteps; ++j) {
    int entry = SkyDirection > AscendingAbove ? SkyFirst - 1 + j : SkyLast + 1 - j;
    SetDacColor(entry, Trunc(RedLevel - RedLevel * SkySine(Wave2, j, Wave3)),
                Trunc(GreenLevel - GreenLevel * SkySine(Wave3, j, Wave1)),
                Trunc(BlueLevel - BlueLevel * std::sin(j / BlueSteps)));
  }
}
