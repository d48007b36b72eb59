#include "hosts/terminal/detail/terminal_images.h"

#include <gtest/gtest.h>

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

}  // namespace
