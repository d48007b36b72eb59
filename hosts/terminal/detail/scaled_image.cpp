/*
 * Draws the screen once at its own size through the DAC, then scales any band of rows from that
 * copy on request.
 */
#include "hosts/terminal/detail/scaled_image.h"

#include <cassert>

#include "hosts/common/image_scaling.h"

namespace {

PictureRect Fit(const ImageArea& area) {
  return PictureRect{0, 0, area.width, area.height};
}

}  // namespace

int WholeScale(const ImageArea& area) {
  int scale = area.width / ScreenWidth;
  // The division rounds down, so an area 2.5 screens wide gives 2 and fails the width test.
  bool whole =
      scale >= 1 && area.width == ScreenWidth * scale && area.height == ScreenHeight * scale;
  return whole ? scale : 0;
}

ScaledScreen::ScaledScreen(const uint8_t* pixels, const std::array<DacColor, NumDacEntries>& dac,
                           ImageArea area)
    : area_(area),
      sharp_(ScalesSharply(PictureScaling::Fit, true, Fit(area))),
      image_(static_cast<std::size_t>(ScreenWidth) * ScreenHeight) {
  assert(area.width >= 1 && area.height >= 1);
  DrawPictureImage(pixels, dac, image_.data(), ScreenWidth);
}

void ScaledScreen::Rows(int first, int count, uint32_t* out) const {
  assert(first >= 0 && count >= 0 && first + count <= area_.height);
  // The image placed so that row `first` is the output's first row.
  OutputScaling scaling{PictureRect{0, -first, area_.width, area_.height}, sharp_};
  // The rectangle keeps the full height, so bands scale alike and join up: with first = 6 it
  // starts at -6, and output row 0 is picture row 6.
  ScaleImage(image_.data(), scaling, PictureRect{0, 0, area_.width, count}, out, area_.width);
}
