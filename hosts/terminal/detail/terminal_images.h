// Whether the terminal host shows pictures as images (sixel or the kitty graphics protocol)
// or in half-block cells, and where an image goes. Pure: it reads the terminal's answers and
// the environment's values and never touches the terminal.
#pragma once

#include <optional>
#include <string_view>

#include "hosts/terminal/detail/sixel.h"
#include "hosts/terminal/detail/terminal_probe.h"
#include "hosts/terminal/detail/terminal_screen.h"

enum class TerminalImages { Cells, Sixel, Kitty };

// The value of LANDSCAPE_TERMINAL: cells, sixel or kitty, or empty (the answers decide).
struct ForcedImages {
  bool valid;
  std::optional<TerminalImages> images;
};
ForcedImages ParseForcedImages(std::string_view value);
constexpr std::string_view ForcedImageNames = "cells, sixel or kitty";

// The best the terminal answered that it shows: kitty graphics, then sixel (attribute 4 of
// its device attributes), else cells. Inside tmux always cells: it passes sixel only when
// built and set up for it, and its panes would not hold the image.
TerminalImages ChooseImages(bool in_tmux, const ProbeAnswers& answers);

// The largest image sent, whatever the terminal says of its size and of the largest image it
// takes: every size comes from the terminal, and an image sized by a hostile or broken
// answer would take gigabytes and minutes to make. 4096 x 4096 holds the picture at 6x
// (3840 x 2880), which a sixel of it takes about 50 ms to make (terminal_bench,
// BM_LargestImage).
constexpr ProbeAnswers::Pixels LargestImageBound{4096, 4096};

// The image of the screen for a terminal of `terminal` cells of `cell` pixels each: at the
// largest whole-number scale that fits above the two rows kept free below the picture (1x
// when not even that fits), cut to the terminal, to the largest image it takes and to
// LargestImageBound.
SixelArea ImageArea(TerminalSize terminal, ProbeAnswers::Pixels cell,
                    std::optional<ProbeAnswers::Pixels> largest);

// The cell rows an image of `area` covers.
int ImageRows(const SixelArea& area, ProbeAnswers::Pixels cell);
