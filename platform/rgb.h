// 8-bit RGB colours, and the DAC's 256 entries in them, as every host shows the picture.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Each DAC entry with its 6-bit components widened to 8 bits.
inline std::array<Rgb, NumDacEntries> DacToRgb(const std::array<DacColor, NumDacEntries>& dac) {
  std::array<Rgb, NumDacEntries> colours;
  for (std::size_t index = 0; index < colours.size(); ++index) {
    const DacColor& entry = dac[index];
    colours[index] =
        Rgb{WidenComponent(entry.red), WidenComponent(entry.green), WidenComponent(entry.blue)};
  }
  return colours;
}
