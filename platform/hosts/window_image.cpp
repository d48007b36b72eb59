/*
 * Renders the text screen or the picture into pixel memory the caller owns, one output row at a
 * time and without keeping state. Each row starts at a multiple of the pitch, counted in pixels,
 * and whatever lies past ScreenWidth in a row is left alone.
 */
#include "platform/hosts/window_image.h"

#include <algorithm>

#include "platform/hosts/window_font.h"
#include "platform/rgb.h"

namespace {

constexpr int TextLines = TextRows * FontHeight;

}  // namespace

void DrawTextImage(const TextScreen& text, bool cursor_shown, uint32_t* pixels, int pitch) {
  // Cursor positions count from 1 and cells from 0, so column 81 is held to 80 and becomes index
  // 79.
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
      // The highest bit of a font byte is the leftmost pixel.
      uint32_t* cell = out + column * FontWidth;
      for (int x = 0; x < FontWidth; ++x) {
        if ((bits & (0x80 >> x)) != 0) cell[x] = TextGrey;
      }
    }
  }
}

void DrawPictureImage(const uint8_t* indices, const std::array<DacColor, NumDacEntries>& dac,
                      uint32_t* pixels, int pitch) {
  std::array<uint32_t, NumDacEntries> colours;
  std::array<Rgb, NumDacEntries> rgb = DacToRgb(dac);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = Opaque | static_cast<uint32_t>(rgb[i].red) << 16 |
                 static_cast<uint32_t>(rgb[i].green) << 8 | rgb[i].blue;
  }
  for (int y = 0; y < ScreenHeight; ++y) {
    uint32_t* line = pixels + y * pitch;
    for (int x = 0; x < ScreenWidth; ++x) line[x] = colours[indices[y * ScreenWidth + x]];
  }
}
