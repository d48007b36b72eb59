// The cloud stage's puff table, overwritten by every chain.
#pragma once

#include <array>
#include <cstdint>

// One puff, drawn in colour CloudFirst + shade.
struct CloudPuff {
  int16_t shade;   // 0-31
  int16_t x;       // centre column
  int16_t y;       // centre row
  int16_t radius;  // base radius, at least 2
  friend bool operator==(const CloudPuff&, const CloudPuff&) = default;
};

// Enough for the longest chain: 149 puffs drawn and one more computed.
constexpr int NumCloudPuffs = 150;

// Puff k of the current chain (k = 1 ... n + 1) is entry k - 1.
using CloudPuffTable = std::array<CloudPuff, NumCloudPuffs>;

// The cloud stage writing its chains into `puffs`, which then holds the last chain; the
// stage of scene.h keeps its table to itself.
void DrawClouds(CloudPuffTable& puffs);
