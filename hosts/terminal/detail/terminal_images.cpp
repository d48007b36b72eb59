/*
 * Turns the setting's text and the terminal's answers into a choice of how to show pictures, then
 * into the place where they go. The functions keep no state, so the same input gives the same
 * layout. Both placements start from the same picture space, so cells and images are centred in
 * the same block of cells. Sizes the terminal reports are raised to at least 1 before anything is
 * divided by them.
 */
#include "hosts/terminal/detail/terminal_images.h"

#include <algorithm>
#include <cstdint>

#include "hosts/common/window_layout.h"

namespace {

// The rows below the picture kept free: the end line and the prompt.
constexpr int FreeRows = 2;
constexpr int SixelAttribute = 4;

}  // namespace

// An empty value and an unknown one both come back without a choice; only `valid` tells them
// apart. The match is exact, so "Sixel" is refused.
ForcedImages ParseForcedImages(std::string_view value) {
  if (value.empty()) return {true, std::nullopt};
  if (value == "cells") return {true, TerminalImages::Cells};
  if (value == "sixel") return {true, TerminalImages::Sixel};
  if (value == "kitty") return {true, TerminalImages::Kitty};
  return {false, std::nullopt};
}

TerminalImages ChooseImages(bool in_tmux, const ProbeAnswers& answers) {
  // Incomplete answers give cells even where kitty graphics are already among them.
  if (in_tmux || !answers.complete) return TerminalImages::Cells;
  if (answers.kitty_graphics) return TerminalImages::Kitty;
  const auto& attributes = answers.device_attributes;
  if (std::find(attributes.begin(), attributes.end(), SixelAttribute) != attributes.end()) {
    return TerminalImages::Sixel;
  }
  return TerminalImages::Cells;
}

TerminalSize PictureSpace(TerminalSize terminal) {
  // A terminal of one or two rows still gets one picture row, at the cost of the free rows.
  return TerminalSize{std::clamp(terminal.columns, 1, LargestSpace.columns),
                      std::clamp(terminal.rows - FreeRows, 1, LargestSpace.rows)};
}

CellLayout PlaceCells(TerminalSize terminal, ProbeAnswers::Pixels cell) {
  TerminalSize cells = PictureSpace(terminal);
  int columns = cells.columns;
  int half_rows = 2 * cells.rows;
  int64_t cell_width = std::max(cell.width, 1);
  int64_t cell_height = std::max(cell.height, 1);
  int most_width = std::min(columns, ScreenWidth);
  int most_height = std::min(half_rows, ScreenHeight);
  // On screen a half-block pixel is cell_width x cell_height / 2: width * cell_width to
  // height * cell_height / 2 is 4 to 3.
  int64_t width_of_height = 2 * most_height * cell_height / (3 * cell_width);
  // 80 x 24 cells of 8 x 16 pixels leave 44 half-rows: 2 * 44 * 16 / 24 gives width 58.
  int width = static_cast<int>(std::clamp<int64_t>(width_of_height, 1, most_width));
  // Worked back from the clamped width, so a narrow space lowers the height too; adding
  // cell_height rounds to the nearest.
  int64_t height_of_width = (3 * width * cell_width + cell_height) / (2 * cell_height);
  int height = static_cast<int>(std::clamp<int64_t>(height_of_width, 1, most_height));
  return CellLayout{PictureSize{width, height},
                    PictureFrame{PictureSize{columns, half_rows}, (columns - width) / 2,
                                 (half_rows - height) / 2}};
}

ImageLayout PlaceImage(TerminalSize terminal, ProbeAnswers::Pixels cell,
                       std::optional<ProbeAnswers::Pixels> largest) {
  ProbeAnswers::Pixels bound = LargestImageBound;
  if (largest) {
    bound.width = std::clamp(largest->width, 1, bound.width);
    bound.height = std::clamp(largest->height, 1, bound.height);
  }
  int64_t cell_width = std::max(cell.width, 1);
  int64_t cell_height = std::max(cell.height, 1);
  TerminalSize space = PictureSpace(terminal);
  // In 64 bits, since a huge reported cell size times the columns could overflow an int.
  int64_t space_width = space.columns * cell_width;
  int64_t space_height = space.rows * cell_height;
  PictureRect fit = FillPicture(static_cast<int>(std::min<int64_t>(space_width, bound.width)),
                                static_cast<int>(std::min<int64_t>(space_height, bound.height)));
  int width = std::max(fit.width, 1);
  int height = std::max(fit.height, 1);
  int64_t x = (space_width - width) / 2;
  int64_t y = (space_height - height) / 2;
  // With cells 8 wide, x = 85 gives column 11 and left 5.
  auto left = static_cast<int>(x % cell_width);
  auto top = static_cast<int>(y % cell_height);
  if (left > bound.width - width) left = 0;
  if (top > bound.height - height) top = 0;
  return ImageLayout{ImageArea{width, height, left, top}, static_cast<int>(x / cell_width) + 1,
                     static_cast<int>(y / cell_height) + 1};
}
