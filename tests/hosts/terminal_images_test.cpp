#include "hosts/terminal/detail/terminal_images.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(TerminalImagesTest, LandscapeTerminalNamesTheOutputOrLeavesItToTheAnswers) {
  const struct {
    std::string_view value;
    bool valid;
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
  sixel.device_attributes = {62, 4, 22};
  ProbeAnswers kitty = sixel;
  kitty.kitty_graphics = true;
  ProbeAnswers plain;
  plain.complete = true;
  plain.device_attributes = {62, 22};
  ProbeAnswers silent;  // no DA1 reply before the deadline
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

TEST(TerminalImagesTest, TheLargestWholeScaleAboveTwoFreeRowsCutToTheTerminal) {
  const struct {
    TerminalSize terminal;
    ProbeAnswers::Pixels cell;
    std::optional<ProbeAnswers::Pixels> largest;
    SixelArea area;
    int rows;
  } cases[] = {
      {{100, 40}, {8, 16}, std::nullopt, {1, 640, 480}, 30},
      {{200, 61}, {8, 16}, std::nullopt, {1, 640, 480}, 30},  // 944 high: not 2x yet
      {{200, 70}, {8, 16}, std::nullopt, {2, 1280, 960}, 60},
      {{200, 62}, {10, 20}, std::nullopt, {2, 1280, 960}, 48},
      {{80, 25}, {8, 16}, std::nullopt, {1, 640, 368}, 23},  // cut to the terminal
      {{40, 10}, {8, 16}, std::nullopt, {1, 320, 128}, 8},
      {{300, 100}, {10, 20}, ProbeAnswers::Pixels{1000, 1000}, {1, 640, 480}, 24},
      {{300, 100}, {10, 20}, ProbeAnswers::Pixels{2000, 1500}, {3, 1920, 1440}, 72},
  };
  for (const auto& c : cases) {
    SixelArea area = ImageArea(c.terminal, c.cell, c.largest);
    EXPECT_EQ(area, c.area) << c.terminal.columns << " x " << c.terminal.rows;
    EXPECT_EQ(ImageRows(area, c.cell), c.rows) << c.terminal.columns << " x " << c.terminal.rows;
    EXPECT_LE(ImageRows(area, c.cell), c.terminal.rows - 2);
  }
}

// Every size comes from the terminal: cells of 100000 pixels (an answer to ESC [ 16 t), of
// INT_MAX, 65535 x 65535 cells, a kernel's 65535 pixels over 80 x 25 cells, a largest image
// of INT_MAX. The image never passes LargestImageBound, and the products never overflow.
TEST(TerminalImagesTest, SizesFromTheTerminalAreBoundedWhateverTheySay) {
  constexpr int Huge = INT_MAX;
  const struct {
    TerminalSize terminal;
    ProbeAnswers::Pixels cell;
    std::optional<ProbeAnswers::Pixels> largest;
    SixelArea area;
    int rows;
  } cases[] = {
      {{80, 25}, {100000, 100000}, std::nullopt, {6, 3840, 2880}, 1},
      {{120, 40}, {Huge, Huge}, std::nullopt, {6, 3840, 2880}, 1},
      {{65535, 65535}, {8, 16}, std::nullopt, {6, 3840, 2880}, 180},
      {{65535, 65535}, {Huge, Huge}, ProbeAnswers::Pixels{Huge, Huge}, {6, 3840, 2880}, 1},
      {{80, 25}, {65535 / 80, 65535 / 25}, std::nullopt, {6, 3840, 2880}, 2},
      // What the terminal takes still cuts below the bound.
      {{300, 100}, {10, 20}, ProbeAnswers::Pixels{100000, 100000}, {4, 2560, 1920}, 96},
      {{65535, 65535}, {8, 16}, ProbeAnswers::Pixels{1000, 700}, {1, 640, 480}, 30},
  };
  for (const auto& c : cases) {
    SixelArea area = ImageArea(c.terminal, c.cell, c.largest);
    EXPECT_EQ(area, c.area) << c.cell.width << " x " << c.cell.height;
    EXPECT_EQ(ImageRows(area, c.cell), c.rows) << c.cell.width << " x " << c.cell.height;
  }
  // Over the extremes of every value: within the bound and the scale, below the free rows.
  const int sides[] = {0, 1, 2, 8, 640, 65535, 100000, Huge};
  for (int columns : {1, 3, 80, 65535}) {
    for (int rows : {1, 3, 25, 65535}) {
      for (int cell_width : sides) {
        for (int cell_height : sides) {
          for (std::optional<ProbeAnswers::Pixels> largest :
               {std::optional<ProbeAnswers::Pixels>{},
                std::optional<ProbeAnswers::Pixels>{{cell_width, cell_height}}}) {
            SixelArea area = ImageArea({columns, rows}, {cell_width, cell_height}, largest);
            SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows) + " cells of " +
                         std::to_string(cell_width) + " x " + std::to_string(cell_height));
            ASSERT_GE(area.scale, 1);
            ASSERT_GE(area.width, 1);
            ASSERT_GE(area.height, 1);
            ASSERT_LE(area.width, std::min(LargestImageBound.width, ScreenWidth * area.scale));
            ASSERT_LE(area.height, std::min(LargestImageBound.height, ScreenHeight * area.scale));
            ASSERT_LE(ImageRows(area, {cell_width, cell_height}), std::max(rows - 2, 1));
          }
        }
      }
    }
  }
}

}  // namespace
