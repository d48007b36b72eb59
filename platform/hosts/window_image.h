// What the window shows, as 32-bit ARGB pixels (0xAARRGGBB) ready for a texture: the text
// screen in the 8 x 16 console font, light grey on black, with its cursor; the picture
// through the DAC. Pure: it fills memory and touches no display.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console.h"
#include "platform/graphics.h"

constexpr uint32_t Opaque = 0xFF000000;
constexpr uint32_t TextGrey = Opaque | 0xAAAAAA;
// The cursor is the two lowest rows of its cell, shown and hidden in turn.
constexpr int CursorFirstRow = 14;
constexpr int CursorBlinkMs = 250;

// Whether the blinking cursor is shown `since_start_ms` after the window opened.
constexpr bool CursorShownAt(long long since_start_ms) {
  return since_start_ms / CursorBlinkMs % 2 == 0;
}

// The text screen into ScreenWidth x ScreenHeight pixels, `pitch` pixels a row. Its 400
// font lines fill the 480 rows as the PC's monitor showed them: every fifth line takes two
// rows. A cursor in column 81 (past the last) shows in column 80.
void DrawTextImage(const TextScreen& text, bool cursor_shown, uint32_t* pixels, int pitch);
// The picture's palette indices through the DAC into ScreenWidth x ScreenHeight pixels.
void DrawPictureImage(const uint8_t* indices, const std::array<DacColor, NumDacEntries>& dac,
                      uint32_t* pixels, int pitch);
