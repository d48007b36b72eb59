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

// The largest whole-number multiple of the screen that fits the output, from twice its
// size on; below that, the largest 4:3 rectangle that fits (scaled nearest-neighbour), so a
// window between once and twice the size is filled rather than left with wide bars.
constexpr PictureRect FitPicture(int output_width, int output_height) {
  int scale = std::min(output_width / ScreenWidth, output_height / ScreenHeight);
  int width = ScreenWidth * scale;
  int height = ScreenHeight * scale;
  if (scale < 2) {
    width = std::min(output_width, output_height * ScreenWidth / ScreenHeight);
    height = width * ScreenHeight / ScreenWidth;
  }
  return {(output_width - width) / 2, (output_height - height) / 2, width, height};
}
