#include "hosts/terminal/detail/terminal_images.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

TEST(TerminalImagesTest, LandscapeTerminalNamesTheOutputOrLeavesItToTheAnswers) {
  const struct {
    std::string_view value;
    bool valid;
    // Empty both for an empty setting, which is valid, and for a wrong one, so only the valid flag
    // tells them apart.
    std::optional<TerminalImages> images;
  } cases[] = {
      {"", true, std::nullopt},
      {"cells", true, TerminalImages::Cells},
      {"sixel", true, TerminalImages::Sixel},
      {"kitty", true, TerminalImages::Kitty},
      {"Sixel", false, std::nullopt},
      {"sixel ", false, std::nullopt},
      {"iterm", false, std::nullopt},
  };
  for (const auto& c : cases) {
    ForcedImages forced = ParseForcedImages(c.value);
    EXPECT_EQ(forced.valid, c.valid) << c.value;
    EXPECT_EQ(forced.images, c.images) << c.value;
  }
}

TEST(TerminalImagesTest, KittyThenSixelThenCellsAndCellsInsideTmux) {
  ProbeAnswers sixel;
  sixel.complete = true;
  // Attribute 4 in a DA1 reply announces sixel graphics.
  sixel.device_attributes = {62, 4, 22};
  // This terminal offers both kinds of image, which shows that kitty goes first.
  ProbeAnswers kitty = sixel;
  kitty.kitty_graphics = true;
  ProbeAnswers plain;
  plain.complete = true;
  plain.device_attributes = {62, 22};
  ProbeAnswers silent;  // no DA1 reply before the deadline
  // Sixel is listed, but the answers never became complete, so the list must not count.
  silent.device_attributes = {4};
  const struct {
    bool in_tmux;
    const ProbeAnswers* answers;
    TerminalImages images;
  } cases[] = {
      {false, &kitty, TerminalImages::Kitty}, {false, &sixel, TerminalImages::Sixel},
      {false, &plain, TerminalImages::Cells}, {false, &silent, TerminalImages::Cells},
      {true, &kitty, TerminalImages::Cells},  {true, &sixel, TerminalImages::Cells},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseImages(c.in_tmux, *c.answers), c.images);
  }
}

// The image fills the space above the two free rows at 4:3, up to the largest image the
// terminal takes, in its middle: from the cell of `column`, `row`, `left` x `top` pixels into
// it, or at the cell's edge when the margin would take the image past the largest.
TEST(TerminalImagesTest, FillsTheSpaceAboveTwoFreeRowsAtFourToThreeInItsMiddle) {
  const struct {
    TerminalSize terminal;
    ProbeAnswers::Pixels cell;
    std::optional<ProbeAnswers::Pixels> largest;
    ImageLayout layout;
  } cases[] = {
      // 800 x 608 pixels: 800 x 600, 4 pixels from the top.
      {{100, 40}, {8, 16}, std::nullopt, {{800, 600, 0, 4}, 1, 1}},
      // 1600 x 944: 1258 x 943, 171 pixels from the left (cell 22 and 3).
      {{200, 61}, {8, 16}, std::nullopt, {{1258, 943, 3, 0}, 22, 1}},
      {{200, 70}, {8, 16}, std::nullopt, {{1450, 1087, 3, 0}, 10, 1}},
      {{200, 62}, {10, 20}, std::nullopt, {{1600, 1200}, 21, 1}},
      {{200, 62}, {8, 16}, std::nullopt, {{1280, 960}, 21, 1}},  // 2x
      {{80, 32}, {8, 16}, std::nullopt, {{640, 480}, 1, 1}},     // 1x
      // Smaller than the screen: shrunk, whole.
      {{80, 25}, {8, 16}, std::nullopt, {{490, 367, 3, 0}, 10, 1}},
      {{40, 10}, {8, 16}, std::nullopt, {{170, 127, 3, 0}, 10, 1}},
      // xterm's 1000 x 1000 in 3000 x 1960: 605 pixels from the top, cell 31 and 5.
      {{300, 100}, {10, 20}, ProbeAnswers::Pixels{1000, 1000}, {{1000, 750, 0, 5}, 101, 31}},
      // A stock xterm of 1600 x 1003 pixels: 300 pixels from the left would be cell 38 and 4,
      // but 1004 pixels pass the 1000 that xterm takes.
      {{200, 59}, {8, 17}, ProbeAnswers::Pixels{1000, 1000}, {{1000, 750, 0, 7}, 38, 7}},
      // 230 pixels from the top, cell 12 and 10, but 1510 pass 1500.
      {{300, 100}, {10, 20}, ProbeAnswers::Pixels{2000, 1500}, {{2000, 1500}, 51, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.terminal.columns) + " x " + std::to_string(c.terminal.rows));
    ImageLayout layout = PlaceImage(c.terminal, c.cell, c.largest);
    EXPECT_EQ(layout.area, c.layout.area)
        << layout.area.width << " x " << layout.area.height << " after " << layout.area.left
        << " x " << layout.area.top;
    EXPECT_EQ(layout.column, c.layout.column);
    EXPECT_EQ(layout.row, c.layout.row);
  }
}

// Every size comes from the terminal: cells of 100000 pixels (an answer to ESC [ 16 t), of
// INT_MAX, 65535 x 65535 cells, a kernel's 65535 pixels over 80 x 25 cells, a largest image
// of INT_MAX. The image never passes LargestImageBound with its margins, and the products
// never overflow.
TEST(TerminalImagesTest, SizesFromTheTerminalAreBoundedWhateverTheySay) {
  constexpr int Huge = INT_MAX;
  const struct {
    TerminalSize terminal;
    ProbeAnswers::Pixels cell;
    std::optional<ProbeAnswers::Pixels> largest;
    ImageArea area;
  } cases[] = {
      {{80, 25}, {100000, 100000}, std::nullopt, {4096, 3072}},
      {{120, 40}, {Huge, Huge}, std::nullopt, {4096, 3072}},
      {{65535, 65535}, {8, 16}, std::nullopt, {4096, 3072}},
      {{65535, 65535}, {Huge, Huge}, ProbeAnswers::Pixels{Huge, Huge}, {4096, 3072}},
      {{80, 25}, {65535 / 80, 65535 / 25}, std::nullopt, {4096, 3072}},
      // What the terminal takes still cuts below the bound.
      {{300, 100}, {10, 20}, ProbeAnswers::Pixels{100000, 100000}, {2613, 1959, 3, 0}},
      {{65535, 65535}, {8, 16}, ProbeAnswers::Pixels{1000, 700}, {933, 699, 5, 0}},
  };
  for (const auto& c : cases) {
    ImageArea area = PlaceImage(c.terminal, c.cell, c.largest).area;
    EXPECT_EQ(area, c.area) << c.cell.width << " x " << c.cell.height << ": " << area.width << " x "
                            << area.height << " after " << area.left << " x " << area.top;
  }
  // Over the extremes of every value: within the bound, the terminal and the space, centred.
  const int sides[] = {0, 1, 2, 8, 640, 65535, 100000, Huge};
  for (int columns : {1, 3, 80, 65535}) {
    for (int rows : {1, 3, 25, 65535}) {
      for (int cell_width : sides) {
        for (int cell_height : sides) {
          for (std::optional<ProbeAnswers::Pixels> largest :
               {std::optional<ProbeAnswers::Pixels>{},
                std::optional<ProbeAnswers::Pixels>{{cell_width, cell_height}}}) {
            TerminalSize terminal{columns, rows};
            ImageLayout layout = PlaceImage(terminal, {cell_width, cell_height}, largest);
            const ImageArea& area = layout.area;
            SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + " cells of " +
                         std::to_string(cell_width) + " x " + std::to_string(cell_height));
            ASSERT_GE(area.width, 1);
            ASSERT_GE(area.height, 1);
            ASSERT_LE(area.left + area.width, LargestImageBound.width);
            ASSERT_LE(area.top + area.height, LargestImageBound.height);
            if (largest) {
              ASSERT_LE(area.left + area.width, std::max(largest->width, 1));
              ASSERT_LE(area.top + area.height, std::max(largest->height, 1));
            }
            int64_t cell_w = std::max(cell_width, 1);
            int64_t cell_h = std::max(cell_height, 1);
            ASSERT_GE(layout.column, 1);
            ASSERT_GE(layout.row, 1);
            ASSERT_LT(area.left, cell_w);
            ASSERT_LT(area.top, cell_h);
            // Within the space: its columns, and the rows above the free ones.
            int64_t x = (layout.column - 1) * cell_w + area.left;
            int64_t y = (layout.row - 1) * cell_h + area.top;
            int64_t space_width = PictureSpace(terminal).columns * cell_w;
            int64_t space_height = PictureSpace(terminal).rows * cell_h;
            ASSERT_LE(x + area.width, space_width);
            ASSERT_LE(y + area.height, space_height);
            // In the middle, to the pixel, or to the cell where a margin was left out.
            int64_t off = (space_width - area.width) - 2 * x;
            ASSERT_GE(off, 0);
            ASSERT_LE(off, area.left == 0 ? 2 * cell_w : 1);
          }
        }
      }
    }
  }
}

// The half-block picture keeps 4:3 on screen with the cells the terminal reports, and sits
// in the middle of the space above the two free rows.
TEST(TerminalImagesTest, CellsKeepFourToThreeOnScreenInTheMiddleOfTheirSpace) {
  const struct {
    TerminalSize terminal;
    ProbeAnswers::Pixels cell;
    CellLayout layout;
  } cases[] = {
      {{80, 25}, {8, 16}, {{61, 46}, {{80, 46}, 9, 0}}},
      {{80, 25}, {10, 20}, {{61, 46}, {{80, 46}, 9, 0}}},
      // xterm's 8 x 15: 61 columns would be 6.5 % too wide.
      {{80, 25}, {8, 15}, {{57, 46}, {{80, 46}, 11, 0}}},
      {{80, 25}, {7, 16}, {{70, 46}, {{80, 46}, 5, 0}}},
      {{200, 60}, {8, 16}, {{154, 116}, {{200, 116}, 23, 0}}},
      // Taller than wide: in the middle of the rows, to the half-block.
      {{80, 60}, {8, 16}, {{80, 60}, {{80, 116}, 0, 28}}},
      {{81, 61}, {8, 16}, {{81, 61}, {{81, 118}, 0, 28}}},
      // At most the screen's 640 x 480 pixels.
      {{1000, 300}, {8, 16}, {{640, 480}, {{1000, 596}, 180, 58}}},
      // Cells no terminal has: one row or one column of half blocks, never none.
      {{80, 25}, {1, 100000}, {{80, 1}, {{80, 46}, 0, 22}}},
      {{80, 25}, {100000, 1}, {{1, 46}, {{80, 46}, 39, 0}}},
      {{1, 1}, {8, 16}, {{1, 1}, {{1, 2}, 0, 0}}},
      // No terminal is this large: the space stays within LargestSpace.
      {{65535, 65535}, {8, 16}, {{640, 480}, {{1024, 1024}, 192, 272}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.terminal.columns) + " x " + std::to_string(c.terminal.rows) +
                 " cells of " + std::to_string(c.cell.width) + " x " +
                 std::to_string(c.cell.height));
    CellLayout layout = PlaceCells(c.terminal, c.cell);
    EXPECT_EQ(layout.picture, c.layout.picture)
        << layout.picture.width << " x " << layout.picture.height;
    EXPECT_EQ(layout.frame, c.layout.frame) << layout.frame.left << ", " << layout.frame.top;
  }
  // 4:3 on screen to within a half-block, for cells of every usual size.
  for (int cell_width = 5; cell_width <= 20; ++cell_width) {
    for (int cell_height = 9; cell_height <= 40; ++cell_height) {
      for (TerminalSize terminal : {TerminalSize{80, 25}, TerminalSize{200, 60},
                                    TerminalSize{120, 80}, TerminalSize{1000, 400}}) {
        CellLayout layout = PlaceCells(terminal, {cell_width, cell_height});
        double width = layout.picture.width * cell_width;
        double height = layout.picture.height * cell_height / 2.0;
        SCOPED_TRACE(std::to_string(cell_width) + " x " + std::to_string(cell_height));
        EXPECT_NEAR(width / height, 4.0 / 3.0,
                    4.0 / 3.0 * (1.0 / layout.picture.width + 1.0 / layout.picture.height));
        EXPECT_LE(layout.frame.left + layout.picture.width, layout.frame.space.width);
        EXPECT_LE(layout.frame.top + layout.picture.height, layout.frame.space.height);
        EXPECT_LE(layout.frame.space.width - layout.picture.width - 2 * layout.frame.left, 1);
        EXPECT_LE(layout.frame.space.height - layout.picture.height - 2 * layout.frame.top, 1);
        EXPECT_EQ(layout.frame.space.height, 2 * (terminal.rows - 2));
      }
    }
  }
}

}  // namespace
