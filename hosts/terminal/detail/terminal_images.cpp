#include "hosts/terminal/detail/terminal_images.h"

#include <algorithm>
#include <cstdint>

namespace {

// The rows below the picture kept free: the end line and the prompt.
constexpr int FreeRows = 2;
constexpr int SixelAttribute = 4;

// The side of `count` cells of `cell_pixels` each, at most `bound`: the product of two
// numbers a terminal gives may pass the range of int.
int CappedSide(int count, int cell_pixels, int bound) {
  int64_t side = int64_t{std::max(count, 1)} * std::max(cell_pixels, 1);
  return static_cast<int>(std::min<int64_t>(side, bound));
}

}  // namespace

ForcedImages ParseForcedImages(std::string_view value) {
  if (value.empty()) return {true, std::nullopt};
  if (value == "cells") return {true, TerminalImages::Cells};
  if (value == "sixel") return {true, TerminalImages::Sixel};
  if (value == "kitty") return {true, TerminalImages::Kitty};
  return {false, std::nullopt};
}

TerminalImages ChooseImages(bool in_tmux, const ProbeAnswers& answers) {
  if (in_tmux || !answers.complete) return TerminalImages::Cells;
  if (answers.kitty_graphics) return TerminalImages::Kitty;
  const auto& attributes = answers.device_attributes;
  if (std::find(attributes.begin(), attributes.end(), SixelAttribute) != attributes.end()) {
    return TerminalImages::Sixel;
  }
  return TerminalImages::Cells;
}

SixelArea ImageArea(TerminalSize terminal, ProbeAnswers::Pixels cell,
                    std::optional<ProbeAnswers::Pixels> largest) {
  ProbeAnswers::Pixels bound = LargestImageBound;
  if (largest) {
    bound.width = std::clamp(largest->width, 1, bound.width);
    bound.height = std::clamp(largest->height, 1, bound.height);
  }
  int width = CappedSide(terminal.columns, cell.width, bound.width);
  int height = CappedSide(terminal.rows - FreeRows, cell.height, bound.height);
  int scale = std::max(1, std::min(width / ScreenWidth, height / ScreenHeight));
  return SixelArea{scale, std::min(width, ScreenWidth * scale),
                   std::min(height, ScreenHeight * scale)};
}

int ImageRows(const SixelArea& area, ProbeAnswers::Pixels cell) {
  int cell_height = std::max(cell.height, 1);
  return area.height / cell_height + (area.height % cell_height != 0 ? 1 : 0);
}
