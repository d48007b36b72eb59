// The 6-bit DAC components widened to 8 bits, written out: each row of sixteen steps by 4
// from 0, 65, 130 and 195, so that 0 stays 0 and 63 becomes 255.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

// clang-format off
constexpr std::array<uint8_t, 64> WidenedComponents = {
      0,   4,   8,  12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
     65,  69,  73,  77,  81,  85,  89,  93,  97, 101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};
// clang-format on

// A DAC entry as the 8-bit red, green and blue an image or a PNG palette holds.
constexpr std::array<uint8_t, 3> Widened(const DacColor& colour) {
  return {WidenedComponents[colour.red], WidenedComponents[colour.green],
          WidenedComponents[colour.blue]};
}
