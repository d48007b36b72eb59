// What the terminal host writes: the text screen with cursor positioning, and pictures in
// half-block characters, two picture rows per cell, each cell the average of the pixels it
// covers. Only cells that changed since the last picture are written, and a colour code
// only when the colour changes. Pure: it composes bytes and never touches the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rgb.h"
#include "platform/screen.h"

struct TerminalSize {
  int columns;
  int rows;
};

// 24-bit colours, the 256-colour palette, or the 16 colours of the simplest colour
// terminals (the Linux console, xterm without 256 colours).
enum class ColourDepth { TrueColour, Palette256, Palette16 };

// A picture in half-block pixels: `width` columns and `height` rows, two rows per cell.
struct PictureSize {
  int width;
  int height;
  int CellRows() const { return height / 2; }
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The colours a terminal shows, from its TERM and COLORTERM: 24-bit when COLORTERM is
// truecolor or 24bit; 16 for the Linux console and the terminal types that have no more;
// else the 256-colour palette. None for TERM=dumb, which cannot place the cursor.
std::optional<ColourDepth> TerminalColourDepth(std::string_view term, std::string_view colorterm);

// The largest picture of 4:3 that fits the terminal with its last row left free, so the
// prompt comes back below the picture without scrolling it; at least 1 x 2 and at most the
// screen's 640 x 480 pixels.
PictureSize FitPicture(TerminalSize terminal);

// Each half-block pixel of `size` as the average colour of the screen pixels it covers.
std::vector<Rgb> AveragePicture(const uint8_t* pixels,
                                const std::array<DacColor, NumDacEntries>& dac, PictureSize size);

// A colour in CIELAB (D65), where distances follow how different colours look.
struct Lab {
  float lightness;
  float a;
  float b;
};
Lab ToLab(Rgb colour);
// The CIE76 colour difference: the distance in CIELAB.
float ColourDifference(Lab first, Lab second);

// The colour of palette number `index` of a 256-colour terminal (16-255: the 6 x 6 x 6 cube
// and the grey ramp as xterm sets them; 0-15: the VGA's 16 colours).
Rgb PaletteColourRgb(int index);
// The perceptually nearest colour of the terminal's 256-colour palette, over its 6 x 6 x 6
// cube and its grey ramp; the first 16 colours differ between terminals and are left out.
uint8_t NearestPaletteColour(Rgb colour);
// The perceptually nearest of the 16 basic colours, taken as the VGA shows them.
uint8_t NearestBasicColour(Rgb colour);

class TerminalCanvas {
 public:
  explicit TerminalCanvas(ColourDepth depth) : depth_(depth) {}

  // Clears the terminal and forgets what it showed.
  void Clear(std::string& out);
  // The text screen from its row `first_row` on at the top left, the cursor shown where the
  // text screen has it; nothing when the terminal shows it already.
  void DrawText(const TextScreen& text, std::string& out, int first_row = 1);
  // One line in place of a screen that does not fit; nothing when it is shown already.
  void DrawTooSmall(TerminalSize terminal, std::string& out);
  // The picture at the top left: only the cells that differ from what is shown.
  void DrawPicture(const std::vector<Rgb>& picture, PictureSize size, TerminalSize terminal,
                   std::string& out);
  // Colours reset, the cursor visible on the row below the picture or the text.
  void Leave(std::string& out);

 private:
  // A cell's colour as it is written: 0xRRGGBB or a palette number.
  using Code = uint32_t;
  static constexpr Code NoCode = 0xFFFFFFFF;
  struct Cell {
    Code top;
    Code bottom;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  Code Encode(Rgb colour) const;
  void AppendColour(bool foreground, Code code, std::string& out) const;
  void MoveTo(int column, int row, std::string& out);

  // Recently mapped colours: mapping to a palette searches it, and a picture repeats few
  // colours many times.
  struct CachedCode {
    uint32_t rgb_plus_one = 0;
    Code code = 0;
  };
  static constexpr std::size_t CacheSize = 4096;

  ColourDepth depth_;
  mutable std::vector<CachedCode> cache_;
  std::vector<Cell> shown_;  // the picture on the terminal, row by row; empty: none
  PictureSize shown_size_{0, 0};
  std::optional<TextScreen> shown_text_;
  int shown_first_row_ = 1;
  bool message_shown_ = false;
  int rows_drawn_ = 0;
  // What the terminal has now: NoCode for a colour, 0 for a column, is not known.
  Code foreground_ = NoCode;
  Code background_ = NoCode;
  int cursor_column_ = 0;
  int cursor_row_ = 0;
};
