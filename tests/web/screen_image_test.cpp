/*
 * Checks how a framebuffer and a text screen become 32-bit pixels. The picture test compares a few
 * pixels with colours worked out by hand, while the text test rebuilds the whole expected screen
 * from FontRows and compares every pixel. Since that expectation comes from the font table itself,
 * a blank font would go unnoticed there, so the last test looks at the glyphs on their own.
 */
#include "platform/hosts/screen_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/hosts/window_font.h"

namespace {

// The bytes of a pixel in memory, as a canvas reads them.
std::array<uint8_t, 4> Bytes(uint32_t pixel) {
  // Copying the memory, instead of shifting the value, makes the check depend on the byte order
  // that is really stored, whatever the endianness.
  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &pixel, 4);
  return bytes;
}

TEST(ScreenImageTest, RgbaPixelsHoldRedGreenBlueAndOpaqueAlphaInThatOrder) {
  EXPECT_EQ(Bytes(PackRgba(1, 2, 3)), (std::array<uint8_t, 4>{1, 2, 3, 255}));
}

TEST(ScreenImageTest, ThePictureShowsEachPixelInItsDacColourWidenedToEightBits) {
  std::array<DacColor, NumDacEntries> dac{};
  dac[0] = {0, 0, 0};
  // Six bits widen to eight as 4 * c + c / 16, so 63 gives 252 + 3 = 255, and 32 gives 128 + 2 =
  // 130.
  dac[5] = {63, 0, 32};
  dac[255] = {1, 62, 16};
  std::vector<uint8_t> framebuffer(ScreenWidth * ScreenHeight, 0);
  framebuffer[1] = 5;
  framebuffer[ScreenWidth * ScreenHeight - 1] = 255;
  std::vector<uint32_t> pixels(ScreenWidth * ScreenHeight);
  ComposePicture(framebuffer.data(), dac, PackRgba, pixels.data());
  EXPECT_EQ(Bytes(pixels[0]), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(Bytes(pixels[1]), (std::array<uint8_t, 4>{255, 0, 130, 255}));
  EXPECT_EQ(Bytes(pixels.back()), (std::array<uint8_t, 4>{4, 251, 65, 255}));
}

struct CursorCase {
  const char* what;
  // Column and row count from 1, unlike the cell below, so 80, 25 is cell 79, 24. Column 81 is
  // still drawn in cell 79, and a hidden cursor has cell -1, which matches no cell.
  int column;
  int row;
  bool shown;
  int cell_column;  // where the cursor is drawn, counted from 0
  int cell_row;
};

TEST(ScreenImageTest, TheTextScreenIsTheFontsGlyphsInGreyWithTheCursorInItsCell) {
  const CursorCase cases[] = {
      {"home", 1, 1, true, 0, 0},
      {"hidden", 1, 1, false, -1, -1},
      {"bottom right", 80, 25, true, 79, 24},
      {"past the last column", 81, 25, true, 79, 24},
  };
  for (const CursorCase& c : cases) {
    TextScreen text{};
    text.cells.fill(' ');
    text.cells[0] = 'A';
    text.cells[TextColumns * TextRows - 1] = 'g';
    text.cursor_column = c.column;
    text.cursor_row = c.row;
    std::vector<uint32_t> pixels(ScreenWidth * ScreenHeight);
    ComposeText(text, c.shown, PackRgba, pixels.data());
    const uint32_t grey = PackRgba(0xAA, 0xAA, 0xAA);
    const uint32_t black = PackRgba(0, 0, 0);
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        // Just above TextImageTop the division truncates to row 0, so the row alone does not tell
        // whether y lies in the text; the test of y below is needed too.
        int row = (y - TextImageTop) / FontHeight;
        int line = (y - TextImageTop) % FontHeight;
        int column = x / FontWidth;
        bool lit = false;
        if (y >= TextImageTop && row < TextRows) {
          auto code = static_cast<uint8_t>(text.cells[row * TextColumns + column]);
          // The top bit is the leftmost pixel: x % FontWidth of 0 tests 0x80, and of 3 tests 0x10.
          lit = (FontRows[code * FontHeight + line] & (0x80 >> (x % FontWidth))) != 0;
          // The cursor is added to the glyph, not swapped for it, and fills its cell from
          // TextCursorFirstRow down.
          lit |= column == c.cell_column && row == c.cell_row && line >= TextCursorFirstRow;
        }
        ASSERT_EQ(pixels[y * ScreenWidth + x], lit ? grey : black)
            << c.what << " at " << x << "," << y;
      }
    }
  }
}

TEST(ScreenImageTest, TheFontHasVisibleGlyphsForLettersAndABlankSpace) {
  // Counts the rows of a glyph with at least one lit pixel, not the pixels.
  auto lit_rows = [](uint8_t code) {
    int lit = 0;
    for (int line = 0; line < FontHeight; ++line) lit += FontRows[code * FontHeight + line] != 0;
    return lit;
  };
  EXPECT_EQ(lit_rows(' '), 0);
  for (uint8_t code : {'A', 'g', 'R', '-'}) EXPECT_GT(lit_rows(code), 0) << code;
}

}  // namespace
