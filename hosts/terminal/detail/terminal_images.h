// Whether the terminal host shows pictures as images (sixel or the kitty graphics protocol)
// or in half-block cells, and where either goes. Pure: it reads the terminal's answers and
// the environment's values and never touches the terminal.
#pragma once

#include <optional>
#include <string_view>

#include "hosts/terminal/detail/scaled_image.h"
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
// (3840 x 2880) and filled at 4:3 (4096 x 3072), which a sixel of it takes about 50 ms to
// make (terminal_bench, BM_LargestImage).
constexpr ProbeAnswers::Pixels LargestImageBound{4096, 4096};

// The largest space the picture takes, in cells: a terminal of more (there is none of 8192
// pixels' width at cells of 8) keeps the rest in its own colours, and the cells that show
// the space, some megabytes at this size, stay within bounds.
constexpr TerminalSize LargestSpace{1024, 512};

// The picture's space on the terminal, as an image or in cells: the cells from the top left
// above the two rows kept free below it for the end line and the prompt, at least one row,
// at most LargestSpace. The picture sits in its middle at 4:3 on screen, and the rest of the
// space is black, as the window's bars; the cursor waits on the row below it.
TerminalSize PictureSpace(TerminalSize terminal);

// The half-block picture in its space: as large as the space allows at 4:3 on screen, a
// half-block pixel being a cell's width and half its height, and at most the screen's
// 640 x 480 pixels (more half-blocks than pixels add nothing); centred, to the half-block.
struct CellLayout {
  PictureSize picture;
  PictureFrame frame;
};
CellLayout PlaceCells(TerminalSize terminal, ProbeAnswers::Pixels cell);

// An image in its space: the screen in the largest 4:3 that fits the space, the largest image
// the terminal takes and LargestImageBound, scaled as the window's full screen scales it
// (sharply, or nearest-neighbour at whole multiples and below the screen's size), and
// centred: from cell (`column`, `row`) on, counted from 1, area.left x area.top pixels into
// it. A margin that would take the image past its largest starts it at the cell's edge.
struct ImageLayout {
  ImageArea area;
  int column;
  int row;
  friend bool operator==(const ImageLayout&, const ImageLayout&) = default;
};
ImageLayout PlaceImage(TerminalSize terminal, ProbeAnswers::Pixels cell,
                       std::optional<ProbeAnswers::Pixels> largest);
