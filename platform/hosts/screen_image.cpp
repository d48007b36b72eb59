/*
 * Fills a caller's buffer of ScreenWidth * ScreenHeight pixels with either the picture or the text
 * screen. The picture path packs the palette once and then looks up each pixel; the text path
 * paints the background first and adds only the lit font pixels. No state is kept between calls.
 */
#include "platform/hosts/screen_image.h"

#include <algorithm>

#include "platform/hosts/window_font.h"

namespace {

constexpr uint8_t TextGrey = 0xAA;

}  // namespace

std::array<uint32_t, NumDacEntries> DacPixels(const std::array<DacColor, NumDacEntries>& dac,
                                              PackPixel pack) {
  std::array<uint32_t, NumDacEntries> colours{};
  for (int i = 0; i < NumDacEntries; ++i) {
    colours[i] =
        pack(WidenComponent(dac[i].red), WidenComponent(dac[i].green), WidenComponent(dac[i].blue));
  }
  return colours;
}

void ComposePicture(const uint8_t* framebuffer, const std::array<DacColor, NumDacEntries>& dac,
                    PackPixel pack, uint32_t* pixels) {
  std::array<uint32_t, NumDacEntries> colours = DacPixels(dac, pack);
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) pixels[i] = colours[framebuffer[i]];
}

void ComposeText(const TextScreen& text, bool cursor_shown, PackPixel pack, uint32_t* pixels) {
  const uint32_t paper = pack(0, 0, 0);
  const uint32_t ink = pack(TextGrey, TextGrey, TextGrey);
  std::fill_n(pixels, ScreenWidth * ScreenHeight, paper);
  for (int row = 0; row < TextRows; ++row) {
    for (int column = 0; column < TextColumns; ++column) {
      // Unsigned, so that character codes from 128 up do not become negative indices into
      // FontRows.
      auto code = static_cast<uint8_t>(text.cells[row * TextColumns + column]);
      uint32_t* cell =
          pixels + (TextImageTop + row * FontHeight) * ScreenWidth + column * FontWidth;
      for (int line = 0; line < FontHeight; ++line) {
        uint8_t bits = FontRows[code * FontHeight + line];
        for (int x = 0; x < FontWidth; ++x) {
          // The top bit is the leftmost pixel; clear bits keep the paper already filled in.
          if ((bits & (0x80 >> x)) != 0) cell[line * ScreenWidth + x] = ink;
        }
      }
    }
  }
  if (!cursor_shown) return;
  // The cursor counts from 1, and clamping keeps a position outside the screen from writing
  // outside the text area.
  int column = std::clamp(text.cursor_column, 1, TextColumns) - 1;
  int top = TextImageTop + (std::clamp(text.cursor_row, 1, TextRows) - 1) * FontHeight;
  for (int line = TextCursorFirstRow; line < FontHeight; ++line) {
    std::fill_n(pixels + (top + line) * ScreenWidth + column * FontWidth, FontWidth, ink);
  }
}
