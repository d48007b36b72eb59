// What the window shows, as 32-bit ARGB pixels (0xAARRGGBB): the text screen in the 8 x 16
// console font, light grey on black, with its cursor; the picture through the DAC; and that
// image scaled into the window, the part that changed only. Pure: it fills memory and
// touches no display.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "hosts/common/window_layout.h"
#include "platform/screen.h"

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

// Sharp scaling, as nearest-neighbour up to the next whole multiple and a smooth step down
// to `fit` give it: an output pixel that lies inside one image pixel shows it, one on the
// border of two takes each in proportion to how much of it each covers. So every image
// pixel is as large as any other (2.5 output pixels at 1600 x 1200), with edges softened
// by one output pixel at most. Writes only the output pixels of `part`, which lies inside
// `fit`; `fit` must be at least the image's size.
void ScaleImageSharp(const uint32_t* image, const PictureRect& fit, const PictureRect& part,
                     uint32_t* out, int pitch);
// The output pixels of the image scaled sharply into `fit` that show some of `box`.
PictureRect SharpScaledBox(const PictureRect& fit, const ImageBox& box);
// Whether the image is scaled sharply into `fit` of an output placed by PlacePicture: when
// it is filled by choice (full screen, a screensaver, --scale fit) and scaled up by other
// than a whole number. A window's own filling below twice the size stays nearest-neighbour.
constexpr bool ScalesSharply(PictureScaling scaling, bool filled_by_default,
                             const PictureRect& fit) {
  bool filled =
      scaling == PictureScaling::Fit || (scaling == PictureScaling::Default && filled_by_default);
  return filled && fit.width > ScreenWidth && fit.height > ScreenHeight &&
         (fit.width % ScreenWidth != 0 || fit.height % ScreenHeight != 0);
}

// How an output shows the image: where, and whether sharply or nearest-neighbour.
struct OutputScaling {
  PictureRect fit;
  bool sharp;
};

// The scaling of an output of that size placed by PlacePicture.
constexpr OutputScaling ScalingOfOutput(PictureScaling scaling, bool filled_by_default,
                                        int output_width, int output_height) {
  PictureRect fit = PlacePicture(scaling, filled_by_default, output_width, output_height);
  return {fit, ScalesSharply(scaling, filled_by_default, fit)};
}
// The output pixels that show some of `box`, and the scaling of `part` of the image, by the
// output's method.
PictureRect ScaledPart(const OutputScaling& scaling, const ImageBox& box);
void ScaleImage(const uint32_t* image, const OutputScaling& scaling, const PictureRect& part,
                uint32_t* out, int pitch);

// A notice over the window in full screen, where no title bar shows: one line of text in
// the font, light grey on black, `scale` times the font's size, with a margin of half a
// glyph's width around it. Its size in pixels:
PictureRect NoticeBox(std::string_view text, int scale);
// Draws the notice into NoticeBox's width x height pixels, `pitch` a row; each byte of the
// text is a character code.
void DrawNotice(std::string_view text, int scale, uint32_t* out, int pitch);
