/*
 * Draws the shown screen into one owned pixel buffer and remembers the text and cursor state
 * drawn, so that later screens can be compared with them.
 */
#include "hosts/common/screen_image.h"

#include "hosts/common/window_image.h"

ScreenImage::ScreenImage() : pixels_(static_cast<std::size_t>(ScreenWidth) * ScreenHeight) {}

void ScreenImage::Draw(const ShownScreen& screen, bool cursor_shown) {
  if (screen.picture) {
    DrawPictureImage(screen.indices, *screen.dac, pixels_.data(), ScreenWidth);
    return;
  }
  // A copy, so the comparison holds even when the text behind the pointer changes.
  drawn_text_ = *screen.text;
  drawn_cursor_ = cursor_shown;
  DrawTextImage(drawn_text_, drawn_cursor_, pixels_.data(), ScreenWidth);
}

bool ScreenImage::TextOutdated(const ShownScreen& screen) const {
  return !screen.picture && *screen.text != drawn_text_;
}

bool ScreenImage::Outdated(const ShownScreen& screen, bool cursor_shown) const {
  return !screen.picture && (TextOutdated(screen) || cursor_shown != drawn_cursor_);
}
