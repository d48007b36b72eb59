// What the window shows, as 32-bit ARGB pixels (0xAARRGGBB): the text screen in the 8 x 16
// console font, light grey on black, with its cursor; the picture through the DAC; and that
// image scaled into the window, the part that changed only. Pure: it fills memory and
// touches no display.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/hosts/window_layout.h"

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

// A part of the ScreenWidth x ScreenHeight image: columns [left, right), rows [top, bottom).
struct ImageBox {
  int left;
  int top;
  int right;
  int bottom;
  bool Empty() const { return left >= right || top >= bottom; }
  friend bool operator==(const ImageBox&, const ImageBox&) = default;
};

// The smallest box holding every pixel where two images of ScreenWidth x ScreenHeight
// differ; empty when they are the same.
ImageBox ChangedBox(const uint32_t* image, const uint32_t* shown);
// The output pixels of the image scaled into `fit` whose image pixel lies in `box`.
PictureRect ScaledBox(const PictureRect& fit, const ImageBox& box);
// Scales the image into `fit` of an output of `pitch` pixels a row, nearest-neighbour,
// writing only the output pixels of `part` (which lies inside `fit`): output pixel (x, y)
// shows image pixel ((x - fit.x) * ScreenWidth / fit.width, (y - fit.y) * ScreenHeight /
// fit.height).
void ScaleImage(const uint32_t* image, const PictureRect& fit, const PictureRect& part,
                uint32_t* out, int pitch);

// A notice over the window in full screen, where no title bar shows: one line of text in
// the font, light grey on black, `scale` times the font's size, with a margin of half a
// glyph's width around it. Its size in pixels:
PictureRect NoticeBox(std::string_view text, int scale);
// Draws the notice into NoticeBox's width x height pixels, `pitch` a row; each byte of the
// text is a character code.
void DrawNotice(std::string_view text, int scale, uint32_t* out, int pitch);
