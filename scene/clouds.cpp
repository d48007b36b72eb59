// The cloud stage: 4 to 18 chains of overlapping puffs in the cloud ramp. A chain walks to
// the right while its puffs swell and shrink on a sine wave and climb the ramp.
#include "scene/clouds.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "picture/index_map.h"
#include "platform/graphics.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "scene/scene.h"

namespace {

// A chain draws n = Random(PuffCountChoices) + MinPuffsDrawn puffs and computes n + 1.
constexpr int MinPuffsDrawn = 3;
constexpr int PuffCountChoices = 147;
static_assert(MinPuffsDrawn + PuffCountChoices <= NumCloudPuffs,
              "the longest chain's n + 1 puffs must fit the table");
constexpr int MaxShade = CloudLast - CloudFirst;

// Puff k, numbered from 1 as the chain counts its puffs.
CloudPuff& Puff(CloudPuffTable& puffs, int k) {
  assert(k >= 1 && k <= NumCloudPuffs);
  return puffs[static_cast<std::size_t>(k - 1)];
}

CloudPuff MakePuff(int shade, int x, int y, int radius) {
  return CloudPuff{static_cast<int16_t>(shade), static_cast<int16_t>(x), static_cast<int16_t>(y),
                   static_cast<int16_t>(radius)};
}

int Sign() {
  return Random(100) > 50 ? 1 : -1;
}

// Computes puffs 1 ... n + 1 of one chain and returns n, the number to draw.
int ComputeChain(CloudPuffTable& puffs) {
  const int first_shade = Random(16);
  const int puff_count = Random(PuffCountChoices) + MinPuffsDrawn;  // n
  int base_radius;                                                  // S
  int retry_draw;                                                   // t
  // A pair with t = 3 is drawn again unless S > n.
  do {
    base_radius = Random(20) + 3;
    retry_draw = Random(3) + 1;
  } while (retry_draw >= static_cast<double>(base_radius) / puff_count + 2);
  int scatter_bound = Random(28) + 4;
  const int first_x = Random(620) + 10;
  const int first_y = Random(260);
  Puff(puffs, 1) = MakePuff(0, first_x, first_y, base_radius);
  const int swell_period = Random(32) + 4;  // in puffs
  for (int k = 2; k <= puff_count + 1; ++k) {
    const CloudPuff& previous = Puff(puffs, k - 1);
    const int shade = std::min(first_shade + k, MaxShade);
    const int radius = std::max(
        Trunc(base_radius + base_radius * std::sin(static_cast<double>(k) / swell_period)), 2);
    const int x_sign = Sign();
    const int x =
        previous.x + Trunc(previous.radius / 3.0) + x_sign * Random(Trunc(previous.radius / 2.0));
    const int y_sign = Sign();
    // The scatter bound only narrows: a small puff keeps the rest of the chain close to
    // the first puff's row.
    if (previous.radius < scatter_bound) scatter_bound = previous.radius;
    const int y = first_y + y_sign * Random(scatter_bound);
    Puff(puffs, k) = MakePuff(shade, x, y, radius);
  }
  return puff_count;
}

// The extra radii are drawn here, one pair per puff, and not kept.
void DrawChain(const CloudPuffTable& puffs, int puff_count) {
  for (int k = 1; k <= puff_count; ++k) {
    const CloudPuff& puff = puffs[static_cast<std::size_t>(k - 1)];
    SetFillStyle(SolidFill, CloudFirst + puff.shade);
    SetColor(CloudFirst + puff.shade);
    const int extra_width = Random(3);
    const int extra_height = Random(3);
    FillEllipse(puff.x, puff.y, puff.radius + extra_width, puff.radius + extra_height);
  }
}

}  // namespace

void DrawClouds(CloudPuffTable& puffs) {
  const int chain_count = Random(15) + 4;
  for (int chain = 0; chain < chain_count; ++chain) DrawChain(puffs, ComputeChain(puffs));
}

void DrawClouds() {
  CloudPuffTable puffs{};
  DrawClouds(puffs);
}
