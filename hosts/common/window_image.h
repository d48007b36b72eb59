// What the window shows, as 32-bit ARGB pixels (0xAARRGGBB): the text screen in the 8 x 16
// console font, light grey on black, with its cursor, and the notice over full screen; the
// picture through the DAC and its scaling into the window are image_scaling.h's. Pure: it
// fills memory and touches no display.
#pragma once

#include <cstdint>
#include <string_view>

#include "hosts/common/image_scaling.h"
#include "platform/screen.h"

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

// A notice over the window in full screen, where no title bar shows: one line of text in
// the font, light grey on black, `scale` times the font's size, with a margin of half a
// glyph's width around it. Its size in pixels:
PictureRect NoticeBox(std::string_view text, int scale);
// Draws the notice into NoticeBox's width x height pixels, `pitch` a row; each byte of the
// text is a character code.
void DrawNotice(std::string_view text, int scale, uint32_t* out, int pitch);
