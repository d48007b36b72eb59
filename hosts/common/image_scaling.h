// The screen's image as 32-bit ARGB pixels (0xAARRGGBB) and its scaling into an output of
// any size, for every host that puts out pixels (the window, the page, the terminal's
// images): the picture through the DAC, the part of the image that changed, and the image
// scaled nearest-neighbour or sharply, the part that changed only. Pure: it fills memory and
// touches no display.
#pragma once

#include <array>
#include <cstdint>

#include "hosts/common/window_layout.h"
#include "platform/screen.h"

constexpr uint32_t Opaque = 0xFF000000;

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
