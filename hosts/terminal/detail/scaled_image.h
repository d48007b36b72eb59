// The screen as the terminal's images show it: its pixels through the DAC, scaled into the
// image's area as the window's full screen scales them (image_scaling.h): sharply, every
// screen pixel as large as any other and the edges between them blended over one image
// pixel; nearest-neighbour at whole multiples of the screen and below its size. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen.h"

// The picture on the terminal: the whole screen scaled to `width` x `height` pixels, after
// `left` columns and `top` rows of pixels left clear that put it in the middle of its space
// (fewer than a cell's: an image starts at a cell's corner).
struct ImageArea {
  int width;
  int height;
  int left = 0;
  int top = 0;
  friend bool operator==(const ImageArea&, const ImageArea&) = default;
};

// The whole number the area enlarges the screen by, or 0 when it enlarges it by a fraction
// or shrinks it.
int WholeScale(const ImageArea& area);

class ScaledScreen {
 public:
  ScaledScreen(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
               ImageArea area);
  const ImageArea& Area() const { return area_; }
  // Whether some pixels blend two or more screen pixels (the colours of the DAC and mixes).
  bool Blends() const { return sharp_; }
  // Rows [first, first + count) of the scaled picture, within its height: `area.width` ARGB
  // pixels (0xFFRRGGBB) each, one after the other into `out`.
  void Rows(int first, int count, uint32_t* out) const;

 private:
  ImageArea area_;
  bool sharp_;
  std::vector<uint32_t> image_;
};
