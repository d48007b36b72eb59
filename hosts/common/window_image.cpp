/*
 * Renders text through the bitmap font into 32-bit pixels: the whole text screen, fitted to the
 * image's height, and a one-line notice enlarged by a whole factor. Both blacken a row first, then
 * set only the lit glyph pixels.
 */
#include "hosts/common/window_image.h"

#include <algorithm>

#include "hosts/common/window_font.h"

namespace {

constexpr int TextLines = TextRows * FontHeight;

}  // namespace

void DrawTextImage(const TextScreen& text, bool cursor_shown, uint32_t* pixels, int pitch) {
  // Cursor positions count from 1; a column past the last is held there.
  int cursor_column = std::min(text.cursor_column, TextColumns) - 1;
  for (int y = 0; y < ScreenHeight; ++y) {
    uint32_t* out = pixels + y * pitch;
    std::fill_n(out, ScreenWidth, Opaque);
    int text_line = y * TextLines / ScreenHeight;
    int row = text_line / FontHeight;
    int line = text_line % FontHeight;
    for (int column = 0; column < TextColumns; ++column) {
      auto code = static_cast<uint8_t>(text.cells[row * TextColumns + column]);
      uint8_t bits = FontRows[code * FontHeight + line];
      if (cursor_shown && row == text.cursor_row - 1 && column == cursor_column &&
          line >= CursorFirstRow) {
        bits = 0xFF;
      }
      uint32_t* cell = out + column * FontWidth;
      for (int x = 0; x < FontWidth; ++x) {
        if ((bits & (0x80 >> x)) != 0) cell[x] = TextGrey;
      }
    }
  }
}

namespace {

int NoticeMargin(int scale) {
  return FontWidth / 2 * scale;
}

}  // namespace

// Five characters at scale 2: margin 8, width 5 * 8 * 2 + 16 = 96, height 48.
PictureRect NoticeBox(std::string_view text, int scale) {
  int margin = NoticeMargin(scale);
  return {0, 0, static_cast<int>(text.size()) * FontWidth * scale + 2 * margin,
          FontHeight * scale + 2 * margin};
}

void DrawNotice(std::string_view text, int scale, uint32_t* out, int pitch) {
  PictureRect box = NoticeBox(text, scale);
  int margin = NoticeMargin(scale);
  for (int y = 0; y < box.height; ++y) {
    uint32_t* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
    std::fill_n(row, box.width, Opaque);
    int line = (y - margin) / scale;
    // Just above the text the division truncates to 0, not below, so y itself is tested.
    if (y < margin || line >= FontHeight) continue;
    for (int x = margin; x < box.width - margin; ++x) {
      int column = (x - margin) / scale;
      // The cast keeps codes above 127 from becoming negative indexes where char is signed.
      auto code = static_cast<uint8_t>(text[static_cast<std::size_t>(column / FontWidth)]);
      uint8_t bits = FontRows[code * FontHeight + line];
      if ((bits & (0x80 >> (column % FontWidth))) != 0) row[x] = TextGrey;
    }
  }
}
