// The screen as 640 x 480 pixels of 32 bits for a host's display: the picture through the
// DAC, or the 80 x 25 text screen in the window's console font with its cursor. Pure
// functions; each host chooses how a colour is packed into its pixels.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/graphics.h"

// Packs 8-bit red, green and blue into one opaque pixel.
using PackPixel = uint32_t (*)(uint8_t red, uint8_t green, uint8_t blue);

// Opaque pixels as a canvas holds them in little-endian memory: bytes R, G, B, A.
constexpr uint32_t PackRgba(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | static_cast<uint32_t>(blue) << 16 | static_cast<uint32_t>(green) << 8 | red;
}

// The text screen's 640 x 400 pixels lie in the middle of the 640 x 480 area.
constexpr int TextImageTop = (ScreenHeight - TextRows * 16) / 2;
// The cursor is the two lowest rows of its cell, shown and hidden in turn.
constexpr int TextCursorFirstRow = 14;
constexpr int TextCursorBlinkMs = 250;

// The 256 DAC entries widened to 8 bits and packed.
std::array<uint32_t, NumDacEntries> DacPixels(const std::array<DacColor, NumDacEntries>& dac,
                                              PackPixel pack);
// The picture: `pixels` holds ScreenWidth * ScreenHeight pixels, row by row.
void ComposePicture(const uint8_t* framebuffer, const std::array<DacColor, NumDacEntries>& dac,
                    PackPixel pack, uint32_t* pixels);
// The text screen in light grey on black, the cursor drawn when `cursor_shown`.
void ComposeText(const TextScreen& text, bool cursor_shown, PackPixel pack, uint32_t* pixels);
