#include "hosts/terminal/detail/terminal_images.h"

#include <algorithm>

namespace {

// The rows below the picture kept free: the end line and the prompt.
constexpr int FreeRows = 2;
constexpr int SixelAttribute = 4;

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
  int width = std::max(terminal.columns, 1) * std::max(cell.width, 1);
  int height = std::max(terminal.rows - FreeRows, 1) * std::max(cell.height, 1);
  if (largest) {
    width = std::min(width, largest->width);
    height = std::min(height, largest->height);
  }
  int scale = std::max(1, std::min(width / ScreenWidth, height / ScreenHeight));
  return SixelArea{scale, std::min(width, ScreenWidth * scale),
                   std::min(height, ScreenHeight * scale)};
}

int ImageRows(const SixelArea& area, ProbeAnswers::Pixels cell) {
  int cell_height = std::max(cell.height, 1);
  return (area.height + cell_height - 1) / cell_height;
}
