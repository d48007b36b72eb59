/*
 * Turns screen contents into terminal escape codes, appended to a string that the caller writes
 * out. For a picture, FitPicture chooses the size, AveragePicture shrinks the framebuffer to it,
 * and DrawPicture writes the cells that differ from the last one. The canvas tracks the colours,
 * cursor and cells it believes the terminal has, so its output must reach the terminal complete
 * and in order. DrawText and DrawTooSmall clear the terminal themselves; before a first picture
 * the caller must call Clear.
 */
#include "platform/hosts/terminal_screen.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

// The foreground colour paints the upper half of the cell and the background colour the lower
// half, which gives two picture pixels per character.
constexpr std::string_view UpperHalfBlock = "\u2580";
constexpr std::string_view ResetColours = "\x1b[0m";
constexpr std::string_view ShowCursor = "\x1b[?25h";
constexpr std::string_view HideCursor = "\x1b[?25l";

// The levels of the 6 x 6 x 6 cube that starts at palette number 16, and the grey ramp of
// 24 steps that follows it at 232.
constexpr std::array<int, 6> CubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int CubeStart = 16;
constexpr int GreyStart = 232;
constexpr int GreySteps = 24;

void AppendNumber(int value, std::string& out) {
  // The longest int, -2147483648, takes 11 characters, so the conversion always fits.
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

int NearestCubeStep(int value) {
  int best = 0;
  for (int step = 1; step < static_cast<int>(CubeLevels.size()); ++step) {
    // A tie keeps the lower step: 115 is 20 away from both 95 and 135 and gives step 1.
    if (std::abs(CubeLevels[step] - value) < std::abs(CubeLevels[best] - value)) best = step;
  }
  return best;
}

int SquaredDistance(Rgb colour, int red, int green, int blue) {
  int dr = colour.red - red;
  int dg = colour.green - green;
  int db = colour.blue - blue;
  return dr * dr + dg * dg + db * db;
}

char Printable(char c) {
  if (c == '\0') return ' ';
  // Only printable ASCII reaches the terminal: anything else could be taken as a control.
  return c >= 0x20 && c < 0x7F ? c : '?';
}

// The cursor counts too, so moving it alone makes DrawText draw again.
bool SameText(const TextScreen& a, const TextScreen& b) {
  return a.cells == b.cells && a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row;
}

}  // namespace

PictureSize FitPicture(TerminalSize terminal) {
  int columns = std::max(terminal.columns, 1);
  // One row stays free, and each other row holds two pixels. An 80 x 24 terminal has 46 half rows,
  // so the width is min(80, 61, 640) = 61 and the height (61 * 3 + 2) / 4 = 46.
  int half_rows = 2 * std::max(terminal.rows - 1, 1);
  // The picture is averaged from the screen's pixels: more cells than pixels add nothing.
  int width = std::min({columns, half_rows * 4 / 3, ScreenWidth});
  int height = std::min(half_rows, (width * 3 + 2) / 4);
  // A cell needs both halves, so an odd height loses a row: width 41 gives 31, then 30. Width 1
  // would end at 0, which the minimum of 2 below prevents.
  height -= height % 2;
  return PictureSize{std::max(width, 1), std::max(height, 2)};
}

std::vector<Rgb> AveragePicture(const uint8_t* pixels,
                                const std::array<DacColor, NumDacEntries>& dac, PictureSize size) {
  std::array<Rgb, NumDacEntries> colours;
  for (int index = 0; index < NumDacEntries; ++index) {
    const DacColor& entry = dac[static_cast<std::size_t>(index)];
    colours[static_cast<std::size_t>(index)] =
        Rgb{WidenComponent(entry.red), WidenComponent(entry.green), WidenComponent(entry.blue)};
  }
  std::vector<Rgb> picture;
  picture.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  // Every screen pixel falls into exactly one half-block pixel; a picture larger than the
  // screen repeats pixels instead of leaving gaps.
  for (int y = 0; y < size.height; ++y) {
    int top = y * ScreenHeight / size.height;
    int bottom = std::max(top + 1, (y + 1) * ScreenHeight / size.height);
    for (int x = 0; x < size.width; ++x) {
      int left = x * ScreenWidth / size.width;
      int right = std::max(left + 1, (x + 1) * ScreenWidth / size.width);
      uint32_t red = 0;
      uint32_t green = 0;
      uint32_t blue = 0;
      for (int row = top; row < bottom; ++row) {
        const uint8_t* line = pixels + row * ScreenWidth;
        for (int column = left; column < right; ++column) {
          const Rgb& colour = colours[line[column]];
          red += colour.red;
          green += colour.green;
          blue += colour.blue;
        }
      }
      auto count = static_cast<uint32_t>((bottom - top) * (right - left));
      // Adding half the count rounds to nearest instead of down: a sum of 7 over 4 pixels gives (7
      // + 2) / 4 = 2.
      picture.push_back(Rgb{static_cast<uint8_t>((red + count / 2) / count),
                            static_cast<uint8_t>((green + count / 2) / count),
                            static_cast<uint8_t>((blue + count / 2) / count)});
    }
  }
  return picture;
}

// Finds the best cube colour and the best grey separately, then keeps the closer by squared RGB
// distance. For 128, 128, 128 the cube offers 135 three times (number 102, distance 147) and the
// ramp offers exactly 128 (number 244), so the grey wins.
uint8_t NearestPaletteColour(Rgb colour) {
  int red = NearestCubeStep(colour.red);
  int green = NearestCubeStep(colour.green);
  int blue = NearestCubeStep(colour.blue);
  int cube = CubeStart + 36 * red + 6 * green + blue;
  int cube_distance = SquaredDistance(colour, CubeLevels[red], CubeLevels[green], CubeLevels[blue]);
  int mean = (colour.red + colour.green + colour.blue) / 3;
  // The ramp's levels are 8, 18, up to 238. Adding 5 rounds to the nearest one, and the clamp
  // holds white, which would give step 25, at step 23.
  int grey = std::clamp((mean - 8 + 5) / 10, 0, GreySteps - 1);
  int level = 8 + 10 * grey;
  if (SquaredDistance(colour, level, level, level) < cube_distance) {
    return static_cast<uint8_t>(GreyStart + grey);
  }
  return static_cast<uint8_t>(cube);
}

// Neither form can equal NoCode, because both leave the top byte zero.
TerminalCanvas::Code TerminalCanvas::Encode(Rgb colour) const {
  if (depth_ == ColourDepth::Palette256) return NearestPaletteColour(colour);
  return (Code{colour.red} << 16) | (Code{colour.green} << 8) | colour.blue;
}

// Appends only the parameters; the caller writes the opening and the final 'm', so both colours
// can share one sequence.
void TerminalCanvas::AppendColour(bool foreground, Code code, std::string& out) const {
  out += foreground ? "38;" : "48;";
  if (depth_ == ColourDepth::Palette256) {
    out += "5;";
    AppendNumber(static_cast<int>(code), out);
    return;
  }
  out += "2;";
  AppendNumber(static_cast<int>(code >> 16), out);
  out += ';';
  AppendNumber(static_cast<int>((code >> 8) & 0xFF), out);
  out += ';';
  AppendNumber(static_cast<int>(code & 0xFF), out);
}

void TerminalCanvas::MoveTo(int column, int row, std::string& out) {
  // An unknown column is 0, which no real position matches, so the move is then written. Code that
  // prints characters must update cursor_column_ itself, or a needed move would be skipped here.
  if (column == cursor_column_ && row == cursor_row_) return;
  out += "\x1b[";
  AppendNumber(row, out);
  out += ';';
  AppendNumber(column, out);
  out += 'H';
  cursor_column_ = column;
  cursor_row_ = row;
}

void TerminalCanvas::Clear(std::string& out) {
  // Colours are reset before erasing because many terminals fill erased cells with the current
  // background.
  out += ResetColours;
  out += "\x1b[H\x1b[2J";
  shown_.clear();
  shown_size_ = PictureSize{0, 0};
  shown_text_.reset();
  message_shown_ = false;
  rows_drawn_ = 0;
  // The terminal's default colours match no code, so the next cell drawn must set both.
  foreground_ = NoCode;
  background_ = NoCode;
  cursor_column_ = 1;
  cursor_row_ = 1;
}

// The text screen changes only a few times in a run, so it is drawn whole when it does;
// that also wipes anything else written to the terminal meanwhile, such as an error message.
void TerminalCanvas::DrawText(const TextScreen& text, std::string& out) {
  if (shown_text_ && SameText(*shown_text_, text)) return;
  Clear(out);
  // Stored after Clear, which would otherwise forget it again.
  shown_text_ = text;
  out += HideCursor;
  for (int row = 1; row <= TextRows; ++row) {
    // Trailing blanks, including zero cells, are not written: Clear has already left them empty.
    int last = TextColumns;
    while (last >= 1 && Printable(text.At(last, row)) == ' ') --last;
    if (last == 0) continue;
    // The prompt comes back below the last row that holds text.
    rows_drawn_ = row;
    MoveTo(1, row, out);
    for (int column = 1; column <= last; ++column) out += Printable(text.At(column, row));
    // After the last column the terminal may wrap: its cursor is no longer known.
    cursor_column_ = last < TextColumns ? last + 1 : 0;
  }
  // Moved last, so the visible cursor rests where the text screen has it.
  MoveTo(text.cursor_column, text.cursor_row, out);
  out += ShowCursor;
}

void TerminalCanvas::DrawTooSmall(TerminalSize terminal, std::string& out) {
  // The size is not compared, so after a resize Clear must run before the message can show the new
  // numbers.
  if (message_shown_) return;
  Clear(out);
  message_shown_ = true;
  out += HideCursor;
  std::string message = "landscape needs " + std::to_string(TextColumns) + " x " +
                        std::to_string(TextRows) + ", this terminal is " +
                        std::to_string(terminal.columns) + " x " + std::to_string(terminal.rows);
  // Cut one short of the width so that the line cannot wrap.
  out.append(message, 0, static_cast<std::size_t>(std::max(terminal.columns - 1, 0)));
  cursor_column_ = 0;
  rows_drawn_ = 1;
}

void TerminalCanvas::DrawPicture(const std::vector<Rgb>& picture, PictureSize size,
                                 TerminalSize terminal, std::string& out) {
  if (!(size == shown_size_)) {
    // NoCode equals no encoded colour, so every cell counts as changed. Clear sets the size to 0 x
    // 0, which forces this as well.
    shown_.assign(static_cast<std::size_t>(size.width * size.CellRows()), Cell{NoCode, NoCode});
    shown_size_ = size;
    out += HideCursor;
  }
  for (int row = 0; row < size.CellRows(); ++row) {
    for (int column = 0; column < size.width; ++column) {
      // The lower half is one picture row further on: at width 61, row 2 and column 5 use entries
      // 249 and 310.
      auto top = static_cast<std::size_t>(2 * row * size.width + column);
      Cell cell{Encode(picture[top]), Encode(picture[top + static_cast<std::size_t>(size.width)])};
      Cell& shown = shown_[static_cast<std::size_t>(row * size.width + column)];
      if (cell == shown) continue;
      shown = cell;
      MoveTo(column + 1, row + 1, out);
      // Neighbouring cells often share colours, so only the half that differs from the terminal's
      // current colours is sent.
      if (cell.top != foreground_ || cell.bottom != background_) {
        out += "\x1b[";
        if (cell.top != foreground_) AppendColour(true, cell.top, out);
        if (cell.top != foreground_ && cell.bottom != background_) out += ';';
        if (cell.bottom != background_) AppendColour(false, cell.bottom, out);
        out += 'm';
        foreground_ = cell.top;
        background_ = cell.bottom;
      }
      out += UpperHalfBlock;
      // The cursor now stands one past the cell, counted from 1. At the terminal's right edge it
      // may be waiting to wrap, so it is marked unknown.
      cursor_column_ = column + 2 <= terminal.columns ? column + 2 : 0;
    }
  }
  rows_drawn_ = size.CellRows();
}

void TerminalCanvas::Leave(std::string& out) {
  out += ResetColours;
  if (rows_drawn_ > 0) {
    // Marking the column unknown forces the move, so the line end starts from the last drawn row
    // and lands just below it, scrolling if needed.
    cursor_column_ = 0;
    MoveTo(1, rows_drawn_, out);
    out += "\r\n";
  }
  out += ShowCursor;
}
