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
  const int s0 = Random(16);
  const int n = Random(PuffCountChoices) + MinPuffsDrawn;
  int S;
  int t;
  // A pair with t = 3 is drawn again unless S > n.
  do {
    S = Random(20) + 3;
    t = Random(3) + 1;
  } while (t >= static_cast<double>(S) / n + 2);
  int D = Random(28) + 4;
  const int x1 = Random(620) + 10;
  const int y1 = Random(260);
  Puff(puffs, 1) = MakePuff(0, x1, y1, S);
  const int P = Random(32) + 4;
  for (int k = 2; k <= n + 1; ++k) {
    const CloudPuff& previous = Puff(puffs, k - 1);
    const int shade = std::min(s0 + k, MaxShade);
    const int radius = std::max(Trunc(S + S * std::sin(static_cast<double>(k) / P)), 2);
    const int e = Sign();
    const int x =
        previous.x + Trunc(previous.radius / 3.0) + e * Random(Trunc(previous.radius / 2.0));
    const int f = Sign();
    // The scatter bound only narrows: a small puff keeps the rest of the chain close to
    // the first puff's row.
    if (previous.radius < D) D = previous.radius;
    const int y = y1 + f * Random(D);
    Puff(puffs, k) = MakePuff(shade, x, y, radius);
  }
  return n;
}

// The extra radii are drawn here, one pair per puff, and not kept.
void DrawChain(const CloudPuffTable& puffs, int n) {
  for (int k = 1; k <= n; ++k) {
    const CloudPuff& puff = puffs[static_cast<std::size_t>(k - 1)];
    SetFillStyle(SolidFill, CloudFirst + puff.shade);
    SetColor(CloudFirst + puff.shade);
    const int u = Random(3);
    const int v = Random(3);
    FillEllipse(puff.x, puff.y, puff.radius + u, puff.radius + v);
  }
}

}  // namespace

void DrawClouds(CloudPuffTable& puffs) {
  const int c = Random(15);
  for (int chain = 0; chain < c + 4; ++chain) DrawChain(puffs, ComputeChain(puffs));
}

void DrawClouds() {
  CloudPuffTable puffs{};
  DrawClouds(puffs);
}
