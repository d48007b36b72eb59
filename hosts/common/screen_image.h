// The image of the shown screen for a host that puts out pixels (the window, the page): the
// picture through the DAC or the text screen with its blinking cursor, drawn by the pure
// parts of window_image.h, and whether the text screen moved on since it was drawn.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/console.h"
#include "platform/host.h"

class ScreenImage {
 public:
  ScreenImage();

  // Draws the screen as it is now, ScreenWidth x ScreenHeight ARGB pixels; the text
  // screen's cursor as `cursor_shown` says.
  void Draw(const ShownScreen& screen, bool cursor_shown);
  // Whether the text screen differs from the one drawn last, cells or cursor place; never
  // for a picture.
  bool TextOutdated(const ShownScreen& screen) const;
  // The same, or the cursor's blink differs from the one drawn.
  bool Outdated(const ShownScreen& screen, bool cursor_shown) const;

  std::vector<uint32_t>& Pixels() { return pixels_; }
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 private:
  std::vector<uint32_t> pixels_;
  TextScreen drawn_text_{};
  bool drawn_cursor_ = false;
};
