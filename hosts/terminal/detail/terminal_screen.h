// What the terminal host writes: the text screen with cursor positioning, and pictures in
// half-block characters, two picture rows per cell, each half the average of the pixels it
// covers (in 24-bit colour, or dithered to a palette of 256 or 16 fixed colours), or, where
// the terminal's palette shows the picture, the index that covers most of them, with the
// palette entries loaded. A cell whose two halves are one colour is a blank in that
// background colour, a run of them erased at once where the terminal erases in it; a
// picture in a frame has black around it. Only cells and entries that changed since the last
// picture are written, and a colour code only when the colour changes. Pure: it composes
// bytes and never touches the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/terminal/detail/cielab.h"
#include "hosts/terminal/detail/terminal_dither.h"
#include "hosts/terminal/detail/terminal_palette.h"
#include "platform/rgb.h"
#include "platform/screen.h"

struct TerminalSize {
  int columns;
  int rows;
};

// 24-bit colours; the terminal's palette entries 16-255 loaded with the picture's colours;
// the fixed 256-colour palette; the 16 colours of the simplest colour terminals (xterm
// without 256 colours); the Linux console's 16 entries loaded with the picture's colours.
enum class ColourDepth { TrueColour, LoadedPalette, Palette256, Palette16, ConsolePalette };

// The colours of a terminal whose palette is its own: the depth of 24-bit, 256 or 16 colours
// that the picture a palette depth leaves behind is drawn in on the way out, and the
// terminal's palette entries as it answered them, which the 256 and 16 colours are dithered
// to (the standard colours where it did not answer).
struct FixedColours {
  ColourDepth depth = ColourDepth::Palette256;
  PaletteAnswers palette{};
};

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

// How cells of one colour are written: as spaces in that background colour, or, where the
// terminal fills erased cells with the background colour in use, a run of them erased at once
// (ECH) when that is shorter.
enum class BlankCells { Spaces, Erased };

// Whether the terminal of this TERM fills erased cells with the background colour in use: xterm
// and the terminals that answer to its name (VTE, kitty, ...), rxvt, the Linux console, and
// tmux (`TMUX` set), whose own description does not say so. GNU screen does not by default,
// and a name not known here may not either.
BlankCells TerminalBlankCells(std::string_view term, bool in_tmux);

// Where a picture sits among the cells: in a space of `space` half-block pixels (whole cells
// from the top left), from its column `left` and half-block row `top` on; the rest of the
// space is black, as the window's bars.
struct PictureFrame {
  PictureSize space;
  int left;
  int top;
  friend bool operator==(const PictureFrame&, const PictureFrame&) = default;
};

// The largest picture of 4:3 that fits the terminal with its last two rows left free, so the
// line that names the picture's command and the prompt come back below the picture without
// scrolling it; at least 1 x 2 and at most the screen's 640 x 480 pixels.
PictureSize FitPicture(TerminalSize terminal);

// Each half-block pixel of `size` as the average colour of the screen pixels it covers.
std::vector<Rgb> AveragePicture(const uint8_t* pixels,
                                const std::array<DacColor, NumDacEntries>& dac, PictureSize size);
// Each half-block pixel of `size` as the screen index that covers most of the screen pixels
// it covers, the smallest index of those that tie: never a mix, which no entry holds.
std::vector<uint8_t> MajorityPicture(const uint8_t* pixels, PictureSize size);

// The perceptually nearest colour of the terminal's 256-colour palette, over its 6 x 6 x 6
// cube and its grey ramp; the first 16 colours differ between terminals and are left out.
uint8_t NearestPaletteColour(Rgb colour);
// The perceptually nearest of the 16 basic colours, taken as the VGA shows them.
uint8_t NearestBasicColour(Rgb colour);
uint8_t NearestBasicColourOfLab(Lab colour);

class TerminalCanvas {
 public:
  // Pictures of 256 and 16 colours are dithered to `fixed.palette`; a picture of a palette
  // depth is left behind in `fixed.depth` (16 colours on the Linux console).
  explicit TerminalCanvas(ColourDepth depth, BlankCells blanks = BlankCells::Spaces,
                          const FixedColours& fixed = {});
  // Whether pictures come through DrawIndexedPicture: the terminal's palette shows them.
  bool LoadsPalette() const {
    return depth_ == ColourDepth::LoadedPalette || depth_ == ColourDepth::ConsolePalette;
  }
  // Whether palette entries were set that Leave has not put back.
  bool PaletteSet() const { return palette_.AnySet(); }

  // Clears the terminal and forgets what it showed.
  void Clear(std::string& out);
  // The pictures drawn from now on sit in `frame`, black around them; without a frame they
  // fill their cells from the top left.
  void SetFrame(PictureFrame frame) { frame_ = frame; }
  // Something else moved the cursor (an image): where it is now is not known.
  void LoseCursor() { cursor_column_ = 0; }
  // The text screen from its row `first_row` on at the top left, the cursor shown where the
  // text screen has it; nothing when the terminal shows it already.
  void DrawText(const TextScreen& text, std::string& out, int first_row = 1);
  // One line in place of a screen that does not fit; nothing when it is shown already.
  void DrawTooSmall(TerminalSize terminal, std::string& out);
  // The picture at the top left: only the cells that differ from what is shown. In 256 and
  // 16 colours each pixel is the palette number that PaletteDither gives for its place.
  void DrawPicture(const std::vector<Rgb>& picture, PictureSize size, TerminalSize terminal,
                   std::string& out);
  // The picture of screen indices at the top left, through the palette: the cells that
  // differ from what is shown, then the entries whose colour changed, in one write. While a
  // picture is drawn its colours are black, so its cells come in black and the reveal and a
  // recolour are the entries alone.
  void DrawIndexedPicture(const std::vector<uint8_t>& picture,
                          const std::array<Rgb, NumDacEntries>& dac, PictureSize size,
                          TerminalSize terminal, std::string& out);
  // Colours reset, the palette entries set put back to the terminal's own, the cursor
  // visible on the row below the picture or the text. A picture shown through the palette
  // is drawn again in the fixed colours first, so the picture left behind is the one seen. A
  // picture drawn again afterwards loads its entries again.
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

  // The code of half-block pixel (x, y) showing `colour`, in the depth drawn in now.
  Code Encode(Rgb colour, int x, int y);
  // Whether the codes written now are of a dithered palette of 256 or 16 colours.
  bool Dithered() const;
  // A cell as it is written: a glyph in a foreground and background colour.
  struct Stroke {
    std::string_view glyph;
    Code foreground;
    Code background;
  };
  Stroke StrokeOf(Cell cell) const;
  void AppendColour(bool foreground, Code code, std::string& out) const;
  void MoveTo(int column, int row, std::string& out);
  void SetBackground(Code code, std::string& out);
  // Cells [column, end) of cell row `row` (from 0) as blanks in `code`; `next_written` says
  // whether the cell after them is written next, which an erase must move the cursor to.
  void DrawBlanks(int column, int end, int row, Code code, bool next_written, TerminalSize terminal,
                  std::string& out);
  // The cells of `codes` (one per half-block pixel) that differ from what is shown.
  void DrawCodes(const std::vector<Code>& codes, PictureSize size, TerminalSize terminal,
                 std::string& out);
  void AppendEntries(const std::vector<PaletteEntries::Change>& changes, std::string& out) const;
  void AppendPaletteRestore(std::string& out);
  // The picture of a palette depth drawn again in the fixed colours, every cell.
  void DrawKeptPicture(std::string& out);
  // Forgets the colours of the cells shown, so the next picture writes every cell.
  void ForgetCells();

  ColourDepth depth_;
  // The depth the picture left behind is drawn in; the depth whose codes are written now
  // (the picture's own, or the fixed one while the picture left behind is drawn).
  ColourDepth kept_;
  ColourDepth drawing_;
  BlankCells blanks_;
  std::optional<PictureFrame> frame_;
  PaletteEntries palette_;
  std::optional<PaletteDither> dither_;
  // The colours a palette depth shows, one per half-block pixel: the picture left behind.
  std::vector<Rgb> kept_picture_;
  PictureSize kept_size_{0, 0};
  std::vector<Cell> shown_;  // the picture on the terminal, row by row; empty: none
  PictureSize shown_size_{0, 0};
  TerminalSize shown_terminal_{0, 0};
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
