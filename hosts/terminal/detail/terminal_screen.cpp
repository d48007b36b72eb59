#include "hosts/terminal/detail/terminal_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::string_view UpperHalfBlock = "\u2580";
constexpr std::string_view LowerHalfBlock = "\u2584";
constexpr std::string_view FullBlock = "\u2588";
constexpr std::string_view ResetColours = "\x1b[0m";
constexpr std::string_view ShowCursor = "\x1b[?25h";
constexpr std::string_view HideCursor = "\x1b[?25l";

constexpr int CubeStart = 16;

void AppendNumber(int value, std::string& out) {
  char digits[12];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

int Digits(int value) {
  int digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

constexpr int BasicColours = 16;
constexpr int PaletteColours = 256;
template <std::size_t N>
uint8_t Nearest(const std::array<Lab, N>& candidates, int first_index, Lab target) {
  std::size_t best = 0;
  float best_difference = SquaredColourDifference(target, candidates[0]);
  for (std::size_t i = 1; i < N; ++i) {
    float difference = SquaredColourDifference(target, candidates[i]);
    if (difference < best_difference) {
      best = i;
      best_difference = difference;
    }
  }
  return static_cast<uint8_t>(first_index + static_cast<int>(best));
}

template <std::size_t N>
std::array<Lab, N> LabOfPalette(int first_index) {
  std::array<Lab, N> labs{};
  for (std::size_t i = 0; i < N; ++i) {
    labs[i] = ToLab(PaletteColourRgb(first_index + static_cast<int>(i)));
  }
  return labs;
}

struct Block {
  int left;
  int right;
  int top;
  int bottom;
};

// The screen pixels that half-block pixel (x, y) of a picture of `size` covers. Every screen
// pixel falls into exactly one half-block pixel; a picture larger than the screen repeats
// pixels instead of leaving gaps.
Block BlockOf(int x, int y, PictureSize size) {
  int top = y * ScreenHeight / size.height;
  int left = x * ScreenWidth / size.width;
  return Block{left, std::max(left + 1, (x + 1) * ScreenWidth / size.width), top,
               std::max(top + 1, (y + 1) * ScreenHeight / size.height)};
}

constexpr char HexDigits[] = "0123456789abcdef";

void AppendHexByte(uint8_t value, std::string& out) {
  out += HexDigits[value >> 4];
  out += HexDigits[value & 0xF];
}

constexpr int LoadedFirstEntry = 16;
constexpr int LoadedEntries = 240;
constexpr int ConsoleEntries = 16;

// `picture` of `size` in its frame, `black` around it.
template <typename Value>
std::vector<Value> Framed(const std::vector<Value>& picture, PictureSize size,
                          const PictureFrame& frame, Value black) {
  std::vector<Value> framed(
      static_cast<std::size_t>(frame.space.width) * static_cast<std::size_t>(frame.space.height),
      black);
  for (int y = 0; y < size.height; ++y) {
    auto from = picture.begin() + static_cast<std::ptrdiff_t>(y) * size.width;
    std::copy(from, from + size.width,
              framed.begin() + static_cast<std::ptrdiff_t>(frame.top + y) * frame.space.width +
                  frame.left);
  }
  return framed;
}

char Printable(char c) {
  if (c == '\0') return ' ';
  // Only printable ASCII reaches the terminal: anything else could be taken as a control.
  return c >= 0x20 && c < 0x7F ? c : '?';
}

}  // namespace

PictureSize FitPicture(TerminalSize terminal) {
  int columns = std::max(terminal.columns, 1);
  int half_rows = 2 * std::max(terminal.rows - 2, 1);
  // The picture is averaged from the screen's pixels: more cells than pixels add nothing.
  int width = std::min({columns, half_rows * 4 / 3, ScreenWidth});
  int height = std::min(half_rows, (width * 3 + 2) / 4);
  height -= height % 2;
  return PictureSize{std::max(width, 1), std::max(height, 2)};
}

std::vector<Rgb> AveragePicture(const uint8_t* pixels,
                                const std::array<DacColor, NumDacEntries>& dac, PictureSize size) {
  std::array<Rgb, NumDacEntries> colours = DacToRgb(dac);
  std::vector<Rgb> picture;
  picture.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      auto [left, right, top, bottom] = BlockOf(x, y, size);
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
      picture.push_back(Rgb{static_cast<uint8_t>((red + count / 2) / count),
                            static_cast<uint8_t>((green + count / 2) / count),
                            static_cast<uint8_t>((blue + count / 2) / count)});
    }
  }
  return picture;
}

std::vector<uint8_t> MajorityPicture(const uint8_t* pixels, PictureSize size) {
  std::vector<uint8_t> picture;
  picture.reserve(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
  std::array<int, NumDacEntries> counts{};
  std::vector<uint8_t> seen;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      auto [left, right, top, bottom] = BlockOf(x, y, size);
      for (int row = top; row < bottom; ++row) {
        const uint8_t* line = pixels + row * ScreenWidth;
        for (int column = left; column < right; ++column) {
          if (counts[line[column]]++ == 0) seen.push_back(line[column]);
        }
      }
      uint8_t best = seen.front();
      for (uint8_t index : seen) {
        if (counts[index] > counts[best] || (counts[index] == counts[best] && index < best)) {
          best = index;
        }
      }
      for (uint8_t index : seen) counts[index] = 0;
      seen.clear();
      picture.push_back(best);
    }
  }
  return picture;
}

BlankCells TerminalBlankCells(std::string_view term, bool in_tmux) {
  if (in_tmux) return BlankCells::Erased;
  // xterm-color names the emulators of old that erase in the default colour.
  if (term == "xterm-color") return BlankCells::Spaces;
  constexpr std::string_view Erasing[] = {"xterm", "rxvt", "tmux"};
  for (std::string_view name : Erasing) {
    if (term.starts_with(name)) return BlankCells::Erased;
  }
  return term == "linux" ? BlankCells::Erased : BlankCells::Spaces;
}

std::optional<ColourDepth> TerminalColourDepth(std::string_view term, std::string_view colorterm) {
  if (term == "dumb") return std::nullopt;
  if (colorterm == "truecolor" || colorterm == "24bit") return ColourDepth::TrueColour;
  constexpr std::string_view SixteenColourTerminals[] = {
      "linux", "xterm", "xterm-color", "xterm-16color", "rxvt", "ansi", "cons25", "vt100",
  };
  for (std::string_view name : SixteenColourTerminals) {
    if (term == name && colorterm.empty()) return ColourDepth::Palette16;
  }
  return ColourDepth::Palette256;
}

uint8_t NearestPaletteColour(Rgb colour) {
  static const auto palette = LabOfPalette<PaletteColours - CubeStart>(CubeStart);
  return Nearest(palette, CubeStart, ToLab(colour));
}

uint8_t NearestBasicColourOfLab(Lab colour) {
  static const auto basic = LabOfPalette<BasicColours>(0);
  return Nearest(basic, 0, colour);
}

uint8_t NearestBasicColour(Rgb colour) {
  return NearestBasicColourOfLab(ToLab(colour));
}

namespace {

ColourDepth KeptDepth(ColourDepth depth, ColourDepth fixed) {
  switch (depth) {
    case ColourDepth::LoadedPalette:
      return fixed;
    case ColourDepth::ConsolePalette:
      return ColourDepth::Palette16;
    default:
      return depth;
  }
}

}  // namespace

TerminalCanvas::TerminalCanvas(ColourDepth depth, BlankCells blanks, const FixedColours& fixed)
    : depth_(depth),
      kept_(KeptDepth(depth, fixed.depth)),
      drawing_(depth),
      blanks_(blanks),
      palette_(depth == ColourDepth::ConsolePalette ? 0 : LoadedFirstEntry,
               depth == ColourDepth::ConsolePalette ? ConsoleEntries : LoadedEntries) {
  if (kept_ == ColourDepth::Palette256) dither_.emplace(PaletteColours, fixed.palette);
  if (kept_ == ColourDepth::Palette16) dither_.emplace(BasicColours, fixed.palette);
}

TerminalCanvas::Code TerminalCanvas::Encode(Rgb colour, int x, int y) {
  if (drawing_ == ColourDepth::TrueColour || !dither_) {
    return (uint32_t{colour.red} << 16) | (uint32_t{colour.green} << 8) | colour.blue;
  }
  return dither_->Number(colour, x, y);
}

// 16 colours as the codes every colour terminal knows: 30-37 and 40-47, and 90-97 and
// 100-107 for the bright eight.
void TerminalCanvas::AppendColour(bool foreground, Code code, std::string& out) const {
  if (drawing_ == ColourDepth::Palette16 || drawing_ == ColourDepth::ConsolePalette) {
    int base = (foreground ? 30 : 40) + (code >= 8 ? 60 : 0);
    AppendNumber(base + static_cast<int>(code % 8), out);
    return;
  }
  out += foreground ? "38;" : "48;";
  if (drawing_ != ColourDepth::TrueColour) {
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
  if (column == cursor_column_ && row == cursor_row_) return;
  out += "\x1b[";
  AppendNumber(row, out);
  out += ';';
  AppendNumber(column, out);
  out += 'H';
  cursor_column_ = column;
  cursor_row_ = row;
}

void TerminalCanvas::SetBackground(Code code, std::string& out) {
  if (code == background_) return;
  out += "\x1b[";
  AppendColour(false, code, out);
  out += 'm';
  background_ = code;
}

void TerminalCanvas::DrawBlanks(int column, int end, int row, Code code, bool next_written,
                                TerminalSize terminal, std::string& out) {
  int count = end - column;
  MoveTo(column + 1, row + 1, out);
  SetBackground(code, out);
  // ESC [ count X, which leaves the cursor where it was: when the cell after the run is
  // written next, ESC [ row ; column H moves there too.
  int move_bytes = next_written ? 4 + Digits(row + 1) + Digits(end + 1) : 0;
  int erase_bytes = 3 + Digits(count) + move_bytes;
  if (blanks_ == BlankCells::Erased && erase_bytes < count) {
    out += "\x1b[";
    AppendNumber(count, out);
    out += 'X';
    return;
  }
  out.append(static_cast<std::size_t>(count), ' ');
  cursor_column_ = end + 1 <= terminal.columns ? end + 1 : 0;
}

void TerminalCanvas::Clear(std::string& out) {
  out += ResetColours;
  out += "\x1b[H\x1b[2J";
  shown_.clear();
  shown_size_ = PictureSize{0, 0};
  kept_picture_.clear();
  shown_text_.reset();
  message_shown_ = false;
  rows_drawn_ = 0;
  foreground_ = NoCode;
  background_ = NoCode;
  cursor_column_ = 1;
  cursor_row_ = 1;
}

// The text screen changes only a few times in a run, so it is drawn whole when it does;
// that also wipes anything else written to the terminal meanwhile, such as an error message.
void TerminalCanvas::DrawText(const TextScreen& text, std::string& out, int first_row) {
  if (shown_text_ && *shown_text_ == text && shown_first_row_ == first_row) return;
  Clear(out);
  shown_text_ = text;
  shown_first_row_ = first_row;
  out += HideCursor;
  int offset = first_row - 1;
  for (int row = first_row; row <= TextRows; ++row) {
    int last = TextColumns;
    while (last >= 1 && Printable(text.At(last, row)) == ' ') --last;
    if (last == 0) continue;
    // The prompt comes back below the last row that holds text.
    rows_drawn_ = row - offset;
    MoveTo(1, row - offset, out);
    for (int column = 1; column <= last; ++column) out += Printable(text.At(column, row));
    // After the last column the terminal may wrap: its cursor is no longer known.
    cursor_column_ = last < TextColumns ? last + 1 : 0;
  }
  MoveTo(text.cursor_column, std::max(text.cursor_row - offset, 1), out);
  out += ShowCursor;
}

void TerminalCanvas::DrawTooSmall(TerminalSize terminal, std::string& out) {
  if (message_shown_) return;
  Clear(out);
  message_shown_ = true;
  out += HideCursor;
  const std::string lines[] = {
      "landscape needs " + std::to_string(TextColumns) + " x " + std::to_string(TextRows - 1) +
          ", this terminal is " + std::to_string(terminal.columns) + " x " +
          std::to_string(terminal.rows),
      "a key still starts the pictures",
  };
  for (const std::string& line : lines) {
    // A line below the last row would scroll the first one away.
    if (rows_drawn_ >= terminal.rows) break;
    ++rows_drawn_;
    cursor_column_ = 0;
    MoveTo(1, rows_drawn_, out);
    out.append(line, 0, static_cast<std::size_t>(std::max(terminal.columns - 1, 0)));
  }
  cursor_column_ = 0;
}

void TerminalCanvas::DrawPicture(const std::vector<Rgb>& picture, PictureSize size,
                                 TerminalSize terminal, std::string& out) {
  std::vector<Code> codes;
  codes.reserve(picture.size());
  for (int y = 0; y < size.height; ++y) {
    const Rgb* row = &picture[static_cast<std::size_t>(y * size.width)];
    for (int x = 0; x < size.width; ++x) codes.push_back(Encode(row[x], x, y));
  }
  if (frame_) {
    codes = Framed(codes, size, *frame_, Encode(Rgb{0, 0, 0}, 0, 0));
    size = frame_->space;
  }
  DrawCodes(codes, size, terminal, out);
}

void TerminalCanvas::DrawIndexedPicture(const std::vector<uint8_t>& picture,
                                        const std::array<Rgb, NumDacEntries>& dac, PictureSize size,
                                        TerminalSize terminal, std::string& out) {
  // Around the picture index 0, always black.
  const std::vector<uint8_t>& framed =
      frame_ ? Framed(picture, size, *frame_, uint8_t{0}) : picture;
  const PictureSize unframed_size = size;
  if (frame_) size = frame_->space;
  palette_.Assign(framed, dac);
  std::vector<Code> codes;
  codes.reserve(framed.size());
  for (uint8_t index : framed) codes.push_back(static_cast<Code>(palette_.EntryOf(index)));
  // The picture itself, without its frame, which DrawPicture puts around it again.
  kept_picture_.clear();
  kept_picture_.reserve(picture.size());
  for (uint8_t index : picture) kept_picture_.push_back(dac[index]);
  kept_size_ = unframed_size;
  DrawCodes(codes, size, terminal, out);
  std::vector<PaletteEntries::Change> changes = palette_.TakeChanges();
  AppendEntries(changes, out);
  // xterm shows new entries only once a control sequence follows them; the cursor stays
  // hidden over the picture.
  if (!changes.empty()) out += HideCursor;
}

// One OSC 4 per entry: xterm ignores an OSC string of many entries (its length is capped),
// and an entry set twice in one write keeps its old colour, so each entry is set once.
// The Linux console takes ESC ] P with the entry's hex digit.
void TerminalCanvas::AppendEntries(const std::vector<PaletteEntries::Change>& changes,
                                   std::string& out) const {
  bool console = depth_ == ColourDepth::ConsolePalette;
  for (const PaletteEntries::Change& change : changes) {
    Rgb colour = change.colour;
    if (console) {
      out += "\x1b]P";
      out += HexDigits[change.entry];
    } else {
      out += "\x1b]4;";
      AppendNumber(change.entry, out);
      out += ";rgb:";
    }
    AppendHexByte(colour.red, out);
    if (!console) out += '/';
    AppendHexByte(colour.green, out);
    if (!console) out += '/';
    AppendHexByte(colour.blue, out);
    if (!console) out += "\x1b\\";
  }
}

void TerminalCanvas::AppendPaletteRestore(std::string& out) {
  std::vector<int> entries = palette_.TakeEntriesSet();
  if (entries.empty()) return;
  if (depth_ == ColourDepth::ConsolePalette) {
    out += "\x1b]R";
    return;
  }
  out += "\x1b]104";
  for (int entry : entries) {
    out += ';';
    AppendNumber(entry, out);
  }
  out += "\x1b\\";
}

bool TerminalCanvas::Dithered() const {
  return drawing_ == ColourDepth::Palette256 || drawing_ == ColourDepth::Palette16;
}

// A dither's pattern changes the colours from cell to cell among a few, often two swapped,
// which would take two colour codes a cell: the lower half block shows them swapped, the full
// block the foreground alone. The upper half block where that saves no code.
TerminalCanvas::Stroke TerminalCanvas::StrokeOf(Cell cell) const {
  Stroke upper{UpperHalfBlock, cell.top, cell.bottom};
  if (!Dithered()) return upper;
  auto codes = [&](const Stroke& stroke) {
    return (stroke.foreground != foreground_ ? 1 : 0) + (stroke.background != background_ ? 1 : 0);
  };
  Stroke other = cell.top == cell.bottom ? Stroke{FullBlock, cell.top, background_}
                                         : Stroke{LowerHalfBlock, cell.bottom, cell.top};
  return codes(other) < codes(upper) ? other : upper;
}

void TerminalCanvas::DrawCodes(const std::vector<Code>& codes, PictureSize size,
                               TerminalSize terminal, std::string& out) {
  if (!(size == shown_size_)) {
    shown_.assign(static_cast<std::size_t>(size.width * size.CellRows()), Cell{NoCode, NoCode});
    shown_size_ = size;
    out += HideCursor;
  }
  shown_terminal_ = terminal;
  for (int row = 0; row < size.CellRows(); ++row) {
    const Code* tops = &codes[static_cast<std::size_t>(2 * row * size.width)];
    const Code* bottoms = tops + size.width;
    Cell* shown = &shown_[static_cast<std::size_t>(row * size.width)];
    auto wanted = [&](int column) { return Cell{tops[column], bottoms[column]}; };
    for (int column = 0; column < size.width;) {
      Cell cell = wanted(column);
      if (cell == shown[column]) {
        ++column;
        continue;
      }
      // Cells of one colour are blanks in it, but for the row's last: tmux's copy of the
      // pane leaves erased cells at the end of a line out, and a half block keeps every row
      // of the picture its full width there.
      if (cell.top == cell.bottom && column + 1 < size.width) {
        int end = column + 1;
        while (end + 1 < size.width && wanted(end) == cell) ++end;
        while (end - 1 > column && shown[end - 1] == cell) --end;
        // A lone blank in the foreground colour is a full block, without a colour code.
        bool lone_in_foreground =
            end == column + 1 && Dithered() && cell.top == foreground_ && cell.top != background_;
        if (!lone_in_foreground) {
          DrawBlanks(column, end, row, cell.top, !(wanted(end) == shown[end]), terminal, out);
          std::fill(shown + column, shown + end, cell);
          column = end;
          continue;
        }
      }
      shown[column] = cell;
      MoveTo(column + 1, row + 1, out);
      Stroke stroke = StrokeOf(cell);
      if (stroke.foreground != foreground_ || stroke.background != background_) {
        out += "\x1b[";
        if (stroke.foreground != foreground_) AppendColour(true, stroke.foreground, out);
        if (stroke.foreground != foreground_ && stroke.background != background_) out += ';';
        if (stroke.background != background_) AppendColour(false, stroke.background, out);
        out += 'm';
        foreground_ = stroke.foreground;
        background_ = stroke.background;
      }
      out += stroke.glyph;
      cursor_column_ = column + 2 <= terminal.columns ? column + 2 : 0;
      ++column;
    }
  }
  rows_drawn_ = size.CellRows();
}

void TerminalCanvas::ForgetCells() {
  std::fill(shown_.begin(), shown_.end(), Cell{NoCode, NoCode});
  foreground_ = NoCode;
  background_ = NoCode;
}

// Once the entries are put back, the cells of the picture show the terminal's own colours of
// them, nothing like the picture: drawn in fixed colours first, the picture stays.
void TerminalCanvas::DrawKeptPicture(std::string& out) {
  ForgetCells();
  drawing_ = kept_;
  DrawPicture(kept_picture_, kept_size_, shown_terminal_, out);
  drawing_ = depth_;
  // The cells hold codes of the fixed colours now, which mean other colours to this depth.
  ForgetCells();
}

void TerminalCanvas::Leave(std::string& out) {
  bool picture_shown = !kept_picture_.empty() && !shown_.empty() &&
                       kept_picture_.size() == static_cast<std::size_t>(kept_size_.width) *
                                                   static_cast<std::size_t>(kept_size_.height);
  if (LoadsPalette() && palette_.AnySet() && picture_shown) DrawKeptPicture(out);
  out += ResetColours;
  AppendPaletteRestore(out);
  if (rows_drawn_ > 0) {
    cursor_column_ = 0;
    MoveTo(1, rows_drawn_, out);
    out += "\r\n";
  }
  out += ShowCursor;
}
