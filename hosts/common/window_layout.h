// Where the window shows the 640 x 480 screen: at 4:3, centred, with black bars around.
#pragma once

#include <algorithm>

#include "platform/screen.h"

struct PictureRect {
  int x;
  int y;
  int width;
  int height;
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

// How the screen is scaled into its output: as the output's kind decides (a window by
// FitPicture, full screen and a screensaver by FillPicture), always filled, or by whole
// numbers only.
enum class PictureScaling { Default, Fit, Integer };

// The largest 4:3 rectangle that fits the output, centred: 1600 x 1200 of 1920 x 1200.
constexpr PictureRect FillPicture(int output_width, int output_height) {
  int width = std::min(output_width, output_height * ScreenWidth / ScreenHeight);
  int height = width * ScreenHeight / ScreenWidth;
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

// The largest whole-number multiple of the screen that fits the output, centred; filled
// as FillPicture when not even the screen's own size fits.
constexpr PictureRect IntegerPicture(int output_width, int output_height) {
  int scale = std::min(output_width / ScreenWidth, output_height / ScreenHeight);
  if (scale < 1) return FillPicture(output_width, output_height);
  int width = ScreenWidth * scale;
  int height = ScreenHeight * scale;
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}

// A window's own choice: whole-number multiples from twice the screen's size on (crisp
// pixels); below that filled, so a window between once and twice the size is not left with
// wide bars.
constexpr PictureRect FitPicture(int output_width, int output_height) {
  if (std::min(output_width / ScreenWidth, output_height / ScreenHeight) < 2) {
    return FillPicture(output_width, output_height);
  }
  return IntegerPicture(output_width, output_height);
}

// Where the screen goes in an output scaled by `scaling`; `filled_by_default` for full
// screen and a screensaver.
constexpr PictureRect PlacePicture(PictureScaling scaling, bool filled_by_default, int output_width,
                                   int output_height) {
  switch (scaling) {
    case PictureScaling::Fit:
      return FillPicture(output_width, output_height);
    case PictureScaling::Integer:
      return IntegerPicture(output_width, output_height);
    case PictureScaling::Default:
      break;
  }
  return filled_by_default ? FillPicture(output_width, output_height)
                           : FitPicture(output_width, output_height);
}
