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
  // Each wave sets the speed of one terrain component; the clouds and the sky take two of
  // them for each of their red and green.
  uint16_t red_wave = static_cast<uint16_t>(Random(100) + 20);
  int first = Random(10);
  int second = Random(10);
  // Formed from red_wave as drawn, before its adjustment below.
  auto green_wave = static_cast<uint16_t>(red_wave + second - first);
  auto blue_wave = static_cast<uint16_t>(Random(80) + 40);
  auto red_level = static_cast<uint16_t>(Random(43) + 20);
  int green_drop = Random(20);
  int green_rise = Random(40);
  int green = 64 - red_level + green_rise - green_drop;
  green_wave = WithoutForbiddenWave(green_wave);
  red_wave = WithoutForbiddenWave(red_wave);
  blue_wave = WithoutForbiddenWave(blue_wave);
  auto green_level = static_cast<uint16_t>(green > MaxLevel ? MaxLevel : green < 0 ? 0 : green);
  auto blue_level = static_cast<uint16_t>(Random(16));
  int terrain_direction = Random(100);
  red_level = Halved(red_level);
  green_level = Halved(green_level);
  blue_level = Halved(blue_level);

  const uint16_t red_divisor = WrappedDifference(TerrainLast, red_wave);
  const uint16_t green_divisor = WrappedDifference(TerrainLast, green_wave);
  const uint16_t blue_divisor = WrappedDifference(TerrainLast, blue_wave);
  for (int i = 1; i <= TerrainSteps; ++i) {
    int entry = terrain_direction > AscendingAbove ? TerrainFirst - 1 + i : TerrainLast + 1 - i;
    SetDacColor(entry, TerrainComponent(red_level, i, red_divisor),
                TerrainComponent(green_level, i, green_divisor),
                TerrainComponent(blue_level, i, blue_divisor));
  }

  SetDacColor(SunMoonColour, sun_color.red, sun_color.green, sun_color.blue);

  blue_level = static_cast<uint16_t>(Random(40) + 20);
  // The sky is at least as blue as it is red and green together (strictly less raises).
  if (2 * blue_level < red_level + green_level) {
    blue_level = static_cast<uint16_t>(red_level + green_level);
  }
  red_level = Halved(red_level);
  green_level = Halved(green_level);
  blue_level = Halved(blue_level);
  int sky_direction = Random(100);

  // The clouds take the sky's curves at every second step and brighten along their ramp.
  for (int i = 1; i <= CloudSteps; ++i) {
    SetDacColor(CloudFirst - 1 + i,
                Trunc((i / 4.0 + red_level) - red_level * SkySine(green_wave, 2 * i, blue_wave)),
                Trunc((i / 4.0 + green_level) - green_level * SkySine(blue_wave, 2 * i, red_wave)),
                Trunc((i / 2.0 + blue_level) - blue_level * std::sin(2 * i / BlueSteps)));
  }

  for (int j = 1; j <= SkySteps; ++j) {
    int entry = sky_direction > AscendingAbove ? SkyFirst - 1 + j : SkyLast + 1 - j;
    SetDacColor(entry, Trunc(red_level - red_level * SkySine(green_wave, j, blue_wave)),
                Trunc(green_level - green_level * SkySine(blue_wave, j, red_wave)),
                Trunc(blue_level - blue_level * std::sin(j / BlueSteps)));
  }
}
