/*
 * Draws text screens and notices into pixel buffers and compares every pixel with one worked out
 * here from the font table. The buffers start out filled with a marker value and are wider than
 * the drawing, so a stray write past its right edge shows up. The helpers give the expected font
 * line and colour for a position, and the tests share them. Cursor blinking is checked apart, by
 * time alone.
 */
#include "hosts/common/window_image.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "hosts/common/window_font.h"
#include "tests/hosts/pitched_image.h"

namespace {

// Columns and rows count from 1, while the cells are indexed from 0. The cells are filled with
// spaces because the zeroed screen would hold code 0 instead.
TextScreen BlankText() {
  TextScreen text{};
  text.cells.fill(' ');
  text.cursor_column = 1;
  text.cursor_row = 1;
  return text;
}

// The font line shown on image row y: 400 lines on 480 rows.
int FontLineOfRow(int y) {
  return y * TextRows * FontHeight / ScreenHeight;
}

// Bit 0x80 is the leftmost pixel, so x must be 0 to 7. The code is unsigned so that 0xDB picks
// glyph 219 even where char is signed.
uint32_t FontPixel(uint8_t code, int line, int x) {
  return (FontRows[code * FontHeight + line] & (0x80 >> x)) != 0 ? TextGrey : Opaque;
}

TEST(WindowImageTest, TextCellsShowTheirGlyphsAndNothingPastTheRow) {
  TextScreen text = BlankText();
  // Three corners, the middle and the start of the last row, to catch a swapped or shifted index
  // at the edges.
  const struct {
    int column;
    int row;
    char code;
  } cells[] = {{1, 1, 'A'}, {80, 1, 'z'}, {40, 13, '#'}, {1, 25, '0'}, {80, 25, '\xDB'}};
  for (const auto& c : cells) text.cells[(c.row - 1) * TextColumns + (c.column - 1)] = c.code;
  Image image;
  DrawTextImage(text, false, image.pixels.data(), Pitch);
  for (int y = 0; y < ScreenHeight; ++y) {
    int line = FontLineOfRow(y);
    int row = line / FontHeight + 1;
    for (int x = 0; x < ScreenWidth; ++x) {
      auto code = static_cast<uint8_t>(text.At(x / FontWidth + 1, row));
      ASSERT_EQ(image.At(x, y), FontPixel(code, line % FontHeight, x % FontWidth)) << x << "," << y;
    }
    for (int x = ScreenWidth; x < Pitch; ++x) ASSERT_EQ(image.At(x, y), Untouched);
  }
}

// Every fifth font line takes two image rows.
TEST(WindowImageTest, FourHundredLinesFillFourHundredEightyRows) {
  int doubled = 0;
  // Each comparison adds 1 for a row that repeats the line above it: 480 - 400 = 80 in all.
  for (int y = 1; y < ScreenHeight; ++y) doubled += FontLineOfRow(y) == FontLineOfRow(y - 1);
  EXPECT_EQ(doubled, ScreenHeight - TextRows * FontHeight);
  EXPECT_EQ(FontLineOfRow(ScreenHeight - 1), TextRows * FontHeight - 1);
}

TEST(WindowImageTest, CursorFillsTheLowestRowsOfItsCellWhenShown) {
  const struct {
    int column;
    int row;
    int shown_column;  // past the last column, the cursor shows in it
  } cases[] = {{1, 1, 1}, {80, 25, 80}, {81, 10, 80}, {33, 7, 33}};
  for (const auto& c : cases) {
    TextScreen text = BlankText();
    text.cursor_column = c.column;
    text.cursor_row = c.row;
    for (bool shown : {false, true}) {
      Image image;
      DrawTextImage(text, shown, image.pixels.data(), Pitch);
      int lit = 0;
      for (int y = 0; y < ScreenHeight; ++y) {
        int line = FontLineOfRow(y);
        for (int x = 0; x < ScreenWidth; ++x) {
          // Only the column is limited: 81 on row 10 shows in column 80 of the same row, not on
          // the next.
          bool in_cursor = shown && line / FontHeight + 1 == c.row &&
                           x / FontWidth + 1 == c.shown_column &&
                           line % FontHeight >= CursorFirstRow;
          uint32_t expected =
              in_cursor ? TextGrey : FontPixel(' ', line % FontHeight, x % FontWidth);
          ASSERT_EQ(image.At(x, y), expected) << c.column << "," << c.row << " " << shown;
          lit += in_cursor;
        }
      }
      // Makes sure the expected cursor covers some pixels, or the comparison above would pass
      // without testing it.
      EXPECT_EQ(lit > 0, shown) << c.column << "," << c.row;
    }
  }
}

TEST(WindowImageTest, CursorBlinksEveryQuarterSecond) {
  // Both edges of a quarter are tried: 249 / 250 is 0, shown, and 499 / 250 is 1, hidden. 10,000 /
  // 250 is 40, even, so shown.
  const struct {
    long long ms;
    bool shown;
  } cases[] = {{0, true}, {249, true}, {250, false}, {499, false}, {500, true}, {10'000, true}};
  for (const auto& c : cases) EXPECT_EQ(CursorShownAt(c.ms), c.shown) << c.ms;
}

// Each notice pixel is a glyph's pixel scaled, on black with the margin around; nothing is
// drawn past the box.
TEST(WindowNoticeTest, NoticeShowsItsTextScaledWithAMarginAndStaysInItsBox) {
  for (int scale : {1, 2, 3}) {
    std::string_view text = "saved \xDB/x.png";
    PictureRect box = NoticeBox(text, scale);
    int margin = FontWidth / 2 * scale;
    ASSERT_EQ(box.width, static_cast<int>(text.size()) * FontWidth * scale + 2 * margin);
    ASSERT_EQ(box.height, FontHeight * scale + 2 * margin);
    // Five spare columns and one spare row keep their marker unless the notice leaves its box.
    int pitch = box.width + 5;
    std::vector<uint32_t> out(static_cast<std::size_t>(pitch * (box.height + 1)), Untouched);
    DrawNotice(text, scale, out.data(), pitch);
    int grey = 0;
    for (int y = 0; y < box.height + 1; ++y) {
      for (int x = 0; x < pitch; ++x) {
        uint32_t got = out[static_cast<std::size_t>(y * pitch + x)];
        uint32_t expected = Opaque;
        if (x >= box.width || y >= box.height) {
          expected = Untouched;
        } else if (x >= margin && x < box.width - margin && y >= margin &&
                   y < box.height - margin) {
          // Counts font pixels across the whole text: with glyphs 8 wide at scale 3 the margin is
          // 12, so x = 39 gives 9, which is pixel 1 of the second character.
          int column = (x - margin) / scale;
          auto code = static_cast<uint8_t>(text[static_cast<std::size_t>(column / FontWidth)]);
          expected = FontPixel(code, (y - margin) / scale, column % FontWidth);
        }
        ASSERT_EQ(got, expected) << "scale " << scale << " at " << x << "," << y;
        grey += got == TextGrey;
      }
    }
    EXPECT_GT(grey, 0);
  }
}

}  // namespace
