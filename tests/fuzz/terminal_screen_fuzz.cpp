// Any run of text screens, pictures and terminal sizes through the terminal canvas, used as
// the terminal host uses it: the bytes it writes are replayed through a small terminal (cursor
// positioning, erase (of the screen, and of characters in the background colour or, as in a
// terminal that does not erase so, in its own), colours, cursor visibility, wrapping and
// scrolling, and the palette:
// OSC 4 and 104, the Linux console's ESC ] P and ESC ] R, sixel images and kitty graphics
// commands), which must then show exactly the cells the canvas meant to draw, in the colours
// meant (a half block in its two colours, a blank in its background), an image only within
// the cells the picture was given, and its own palette again
// after the way out. A byte that the terminal would not take as text or as one of those
// sequences is a finding too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/terminal/detail/kitty_image.h"
#include "hosts/terminal/detail/sixel.h"
#include "hosts/terminal/detail/terminal_images.h"
#include "hosts/terminal/detail/terminal_screen.h"

// The model and the checks are the judge: kept out of the coverage feedback, which would
// also cost most of the fuzzer's time.
#define JUDGE __attribute__((no_sanitize("coverage")))

namespace {

// A cell's colour: the terminal's default, a 24-bit colour or a palette number.
constexpr uint32_t DefaultColour = 0xFFFFFFFF;
constexpr uint32_t TrueColourTag = 0x1000000;
constexpr uint32_t PaletteTag = 0x2000000;
constexpr char HalfBlock = '\x7F';  // the model's stand-ins for U+2580, U+2584 and U+2588
constexpr char LowerHalfBlock = '\x01';
constexpr char FullBlock = '\x02';
// Sizes around the title's 80 x 25, small enough that most executions stay cheap.
constexpr int MaxColumns = 100;
constexpr int MaxRows = 36;

[[noreturn]] void Finding(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

struct Cell {
  char glyph = ' ';
  uint32_t foreground = DefaultColour;
  uint32_t background = DefaultColour;
};

// An image on the terminal: the cell of its top left corner, and its size in pixels.
struct ImageCover {
  int column;
  int row;
  int width;
  int height;
  bool kitty;
};

// A number of a sixel or kitty command from bytes[at], at most 100000; `at` moves past it.
JUDGE int ReadNumber(const std::string& bytes, std::size_t& at) {
  if (at >= bytes.size() || bytes[at] < '0' || bytes[at] > '9') Finding("a number missing");
  int value = 0;
  for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
    value = std::min(value * 10 + (bytes[at] - '0'), 100000);
  }
  return value;
}

// The terminal: xterm's rules for what the canvas writes.
class TerminalModel {
 public:
  void Resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    cells_.assign(static_cast<std::size_t>(columns * rows), Cell{});
    column_ = std::min(column_, columns);
    row_ = std::min(row_, rows);
    wrap_pending_ = false;
  }

  JUDGE void Replay(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1B) {
        i = Sequence(bytes, i);
      } else if (c == '\r') {
        column_ = 1;
        wrap_pending_ = false;
        ++i;
      } else if (c == '\n') {
        LineFeed();
        ++i;
      } else if (c >= 0x20 && c < 0x7F) {
        Put(static_cast<char>(c));
        ++i;
      } else if (bytes.compare(i, 3, "\u2580") == 0) {
        Put(HalfBlock);
        i += 3;
      } else if (bytes.compare(i, 3, "\u2584") == 0) {
        Put(LowerHalfBlock);
        i += 3;
      } else if (bytes.compare(i, 3, "\u2588") == 0) {
        Put(FullBlock);
        i += 3;
      } else {
        Finding("a byte no terminal takes as text: " + std::to_string(c));
      }
    }
  }

  const Cell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  // The colour registers a sixel image may use.
  void SetColourRegisters(int registers) { colour_registers_ = registers; }
  // The pixels of a cell, for the offsets of a kitty image.
  void SetCell(ProbeAnswers::Pixels cell) { cell_ = cell; }
  // Whether an erase of characters fills them with the background colour in use.
  void SetErasesInBackground(bool erases) { erases_in_background_ = erases; }
  const std::optional<ImageCover>& Image() const { return image_; }
  // A kitty image sent in pieces whose last piece has not come.
  bool KittyPiecesOpen() const { return kitty_pieces_open_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CursorColumn() const { return column_; }
  int CursorRow() const { return row_; }
  bool CursorVisible() const { return cursor_visible_; }
  uint32_t Foreground() const { return foreground_; }
  uint32_t Background() const { return background_; }
  // An entry's colour as the program set it; none: the terminal's own.
  const std::optional<Rgb>& Entry(uint32_t number) const { return palette_[number & 0xFF]; }
  bool PaletteOwn() const {
    for (const auto& entry : palette_) {
      if (entry) return false;
    }
    return true;
  }

 private:
  // An escape sequence from bytes[start]; returns the position after it.
  JUDGE std::size_t Sequence(const std::string& bytes, std::size_t start) {
    std::size_t i = start + 1;
    if (i < bytes.size() && bytes[i] == ']') return Palette(bytes, i + 1);
    if (i < bytes.size() && bytes[i] == 'P') return Sixel(bytes, i + 1);
    if (i < bytes.size() && bytes[i] == '_') return Kitty(bytes, i + 1);
    if (i >= bytes.size() || bytes[i] != '[') Finding("an escape that starts no CSI sequence");
    ++i;
    bool private_mode = i < bytes.size() && bytes[i] == '?';
    if (private_mode) ++i;
    Parameters p;
    for (; i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'); ++i) {
      if (bytes[i] == ';') {
        if (++p.count == MaxParameters) Finding("too many parameters");
      } else {
        p.numbers[p.count] = std::min(p.numbers[p.count] * 10 + (bytes[i] - '0'), 100000);
        p.given[p.count] = true;
      }
    }
    ++p.count;
    if (i >= bytes.size()) Finding("a CSI sequence cut short");
    char final_byte = bytes[i];
    auto what = [&] { return bytes.substr(start + 1, i - start); };
    if (private_mode) {
      if (p.count != 1 || p.numbers[0] != 25 || (final_byte != 'h' && final_byte != 'l')) {
        Finding("an unknown private mode: " + what());
      }
      cursor_visible_ = final_byte == 'h';
    } else if (final_byte == 'H') {
      int row = p.given[0] ? std::max(p.numbers[0], 1) : 1;
      int column = p.count > 1 && p.given[1] ? std::max(p.numbers[1], 1) : 1;
      row_ = std::min(row, rows_);
      column_ = std::min(column, columns_);
      wrap_pending_ = false;
    } else if (final_byte == 'J') {
      if (p.count != 1 || p.numbers[0] != 2) Finding("an erase other than 2J: " + what());
      // The erased cells take the background colour in use, as xterm does; the erase takes
      // a sixel image with it, a kitty image stays.
      for (Cell& cell : cells_) cell = Cell{' ', DefaultColour, background_};
      if (image_ && !image_->kitty) image_.reset();
    } else if (final_byte == 'X') {
      if (p.count != 1) Finding("an erase of characters with more than a count: " + what());
      // The canvas places the cursor before an erase, never leaving a wrap pending.
      if (wrap_pending_) Finding("an erase of characters with a wrap pending");
      int last = std::min(column_ + std::max(p.numbers[0], 1) - 1, columns_);
      uint32_t erased = erases_in_background_ ? background_ : DefaultColour;
      for (int column = column_; column <= last; ++column) {
        cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column - 1)] =
            Cell{' ', DefaultColour, erased};
      }
    } else if (final_byte == 'm') {
      if (!Colours(p)) Finding("colour codes the terminal cannot read: " + what());
    } else {
      Finding("an unknown CSI sequence: " + what());
    }
    return i + 1;
  }

  static int Hex(const std::string& bytes, std::size_t at) {
    if (at + 2 > bytes.size()) Finding("a colour cut short");
    int value = 0;
    for (std::size_t k = at; k < at + 2; ++k) {
      char c = bytes[k];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) Finding("not a hex digit in a colour");
      value = value * 16 + digit;
    }
    return value;
  }

  // OSC 4 ; n ; rgb:rr/gg/bb ST (one entry), OSC 104 ; n ; ... ST, ESC ] P n rrggbb and
  // ESC ] R; returns the position after it.
  JUDGE std::size_t Palette(const std::string& bytes, std::size_t i) {
    if (i < bytes.size() && bytes[i] == 'R') {
      for (auto& entry : palette_) entry.reset();
      return i + 1;
    }
    if (i < bytes.size() && bytes[i] == 'P') {
      if (i + 8 > bytes.size()) Finding("a console palette entry cut short");
      int entry = Hex("0" + bytes.substr(i + 1, 1), 0);
      palette_[static_cast<std::size_t>(entry)] =
          Rgb{static_cast<uint8_t>(Hex(bytes, i + 2)), static_cast<uint8_t>(Hex(bytes, i + 4)),
              static_cast<uint8_t>(Hex(bytes, i + 6))};
      return i + 8;
    }
    std::size_t end = bytes.find("\x1b\\", i);
    if (end == std::string::npos) Finding("an OSC without its end");
    std::string body = bytes.substr(i, end - i);
    if (body.rfind("4;", 0) == 0) {
      std::size_t colour = body.find(";rgb:");
      if (colour == std::string::npos || body.size() != colour + 13) {
        Finding("an OSC 4 of other than one entry: " + body);
      }
      int entry = std::stoi(body.substr(2, colour - 2));
      if (entry < 16 || entry > 255) Finding("an entry of the terminal's first 16 is set");
      palette_[static_cast<std::size_t>(entry)] = Rgb{static_cast<uint8_t>(Hex(body, colour + 5)),
                                                      static_cast<uint8_t>(Hex(body, colour + 8)),
                                                      static_cast<uint8_t>(Hex(body, colour + 11))};
    } else if (body.rfind("104;", 0) == 0) {
      for (std::size_t at = 3; at < body.size(); at = body.find(';', at + 1)) {
        palette_[static_cast<std::size_t>(std::stoi(body.substr(at + 1)) % 256)].reset();
        if (body.find(';', at + 1) == std::string::npos) break;
      }
    } else {
      Finding("an unknown OSC: " + body);
    }
    return end + 2;
  }

  // DCS P1;P2;P3 q, the sixel data, ST: the image covers its raster size and every pixel a
  // sixel sets, from the cursor's cell. Returns the position after it.
  JUDGE std::size_t Sixel(const std::string& bytes, std::size_t i) {
    std::size_t end = bytes.find("\x1b\\", i);
    if (end == std::string::npos) Finding("a sixel image without its end");
    std::size_t introducer = bytes.find('q', i);
    if (introducer > end) Finding("a DCS that is no sixel image");
    // P2 = 1: the pixels no sixel sets keep what is under them.
    if (bytes.compare(i, introducer - i, "0;1;0") != 0)
      Finding("sixel parameters other than 0;1;0");
    std::vector<bool> defined(static_cast<std::size_t>(colour_registers_));
    ImageCover cover{column_, row_, 0, 0, false};
    int x = 0;
    int band = 0;
    int repeat = 1;
    bool selected = false;
    for (std::size_t at = introducer + 1; at < end;) {
      char c = bytes[at++];
      if (c == '"') {
        if (x > 0 || band > 0) Finding("a raster size after the first sixel");
        int numbers[4];
        for (int k = 0; k < 4; ++k) {
          if (k > 0 && bytes[at++] != ';') Finding("a raster size cut short");
          numbers[k] = ReadNumber(bytes, at);
        }
        cover.width = std::max(cover.width, numbers[2]);
        cover.height = std::max(cover.height, numbers[3]);
      } else if (c == '#') {
        int number = ReadNumber(bytes, at);
        if (number >= colour_registers_) Finding("a colour register the terminal does not have");
        if (at < end && bytes[at] == ';') {
          for (int k = 0; k < 4; ++k) {
            if (bytes[at++] != ';') Finding("a colour definition cut short");
            int value = ReadNumber(bytes, at);
            if ((k == 0 && value != 2) || value > 100)
              Finding("a colour other than RGB percentages");
          }
          defined[static_cast<std::size_t>(number)] = true;
        } else {
          if (!defined[static_cast<std::size_t>(number)]) Finding("an undefined colour register");
          selected = true;
        }
      } else if (c == '!') {
        repeat = std::max(ReadNumber(bytes, at), 1);
      } else if (c == '$') {
        x = 0;
      } else if (c == '-') {
        x = 0;
        ++band;
      } else if (c >= '?' && c <= '~') {
        if (!selected) Finding("a sixel before any colour");
        int bits = c - '?';
        int top_row = 5;
        while (top_row >= 0 && (bits & (1 << top_row)) == 0) --top_row;
        if (top_row >= 0) {
          cover.width = std::max(cover.width, x + repeat);
          cover.height = std::max(cover.height, band * 6 + top_row + 1);
        }
        x += repeat;
        repeat = 1;
      } else {
        Finding(std::string("a byte of no sixel meaning: ") + std::to_string(c));
      }
    }
    image_ = cover;
    return end + 2;
  }

  // APC G keys ; data ST: a kitty image shown (a=T) over its w x h pixels from the cursor's
  // cell, the pieces after it (m=), or its deletion (a=d). Returns the position after it.
  JUDGE std::size_t Kitty(const std::string& bytes, std::size_t i) {
    if (i >= bytes.size() || bytes[i] != 'G') Finding("an APC that is no kitty graphics command");
    std::size_t end = bytes.find("\x1b\\", i);
    if (end == std::string::npos) Finding("a kitty graphics command without its end");
    std::string keys = bytes.substr(i + 1, std::min(bytes.find(';', i), end) - i - 1);
    std::map<char, std::string> values;
    for (std::size_t at = 0; at < keys.size();) {
      char key = keys[at];
      if (at + 1 >= keys.size() || keys[at + 1] != '=') Finding("a kitty key: " + keys);
      std::size_t comma = std::min(keys.find(',', at), keys.size());
      values[key] = keys.substr(at + 2, comma - at - 2);
      at = comma + 1;
    }
    auto number = [&](char key) {
      std::size_t at = 0;
      return ReadNumber(values[key], at);
    };
    if (kitty_pieces_open_) {
      if (keys != "m=0" && keys != "m=1") Finding("a kitty piece with keys of its own: " + keys);
      kitty_pieces_open_ = keys == "m=1";
    } else if (values['a'] == "T") {
      if (values['q'] != "2" || values['C'] != "1") Finding("a kitty image that answers or moves");
      const std::string& format = values['f'];
      if (format != "100" && format != "24") Finding("a kitty format other than PNG and RGB");
      ImageCover cover{column_, row_, number('w'), number('h'), true};
      if (format == "24" && (cover.width > number('s') || cover.height > number('v'))) {
        Finding("a kitty placement larger than its RGB pixels");
      }
      // Offsets into the cursor's cell move the image right and down.
      int left = values.count('X') != 0 ? number('X') : 0;
      int top = values.count('Y') != 0 ? number('Y') : 0;
      if (left >= cell_.width || top >= cell_.height) Finding("a kitty offset past its cell");
      cover.width += left;
      cover.height += top;
      image_ = cover;
      kitty_pieces_open_ = values['m'] == "1";
    } else if (values['a'] == "d") {
      if (image_ && image_->kitty) image_.reset();
    } else {
      Finding("a kitty action other than T and d: " + keys);
    }
    return end + 2;
  }

  static constexpr int MaxParameters = 16;
  struct Parameters {
    int numbers[MaxParameters] = {};
    bool given[MaxParameters] = {};
    int count = 0;
  };

  JUDGE bool Colours(const Parameters& p) {
    for (int k = 0; k < p.count; ++k) {
      int n = p.numbers[k];
      if (n == 0) {
        foreground_ = background_ = DefaultColour;
      } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
        foreground_ = PaletteTag | static_cast<uint32_t>(n % 10 + (n >= 90 ? 8 : 0));
      } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
        background_ = PaletteTag | static_cast<uint32_t>(n % 10 + (n >= 100 ? 8 : 0));
      } else if (n == 39) {
        foreground_ = DefaultColour;
      } else if (n == 49) {
        background_ = DefaultColour;
      } else if ((n == 38 || n == 48) && k + 1 < p.count) {
        uint32_t& target = n == 38 ? foreground_ : background_;
        const int* v = p.numbers + k + 1;
        if (v[0] == 5 && k + 2 < p.count && v[1] <= 255) {
          target = PaletteTag | static_cast<uint32_t>(v[1]);
          k += 2;
        } else if (v[0] == 2 && k + 4 < p.count && v[1] <= 255 && v[2] <= 255 && v[3] <= 255) {
          target = TrueColourTag | static_cast<uint32_t>(v[1] << 16 | v[2] << 8 | v[3]);
          k += 4;
        } else {
          return false;
        }
      } else {
        return false;
      }
    }
    return true;
  }

  JUDGE void LineFeed() {
    wrap_pending_ = false;
    if (row_ < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<std::size_t>(columns_ * rows_),
                  Cell{' ', DefaultColour, background_});
  }

  JUDGE void Put(char glyph) {
    if (wrap_pending_) {
      column_ = 1;
      LineFeed();
    }
    cells_[static_cast<std::size_t>((row_ - 1) * columns_ + column_ - 1)] =
        Cell{glyph, foreground_, background_};
    if (column_ < columns_) {
      ++column_;
    } else {
      wrap_pending_ = true;
    }
  }

  int columns_ = 80;
  int rows_ = 25;
  std::vector<Cell> cells_;
  int column_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
  bool cursor_visible_ = true;
  uint32_t foreground_ = DefaultColour;
  uint32_t background_ = DefaultColour;
  std::optional<Rgb> palette_[256];
  int colour_registers_ = NumDacEntries;
  bool erases_in_background_ = true;
  std::optional<ImageCover> image_;
  bool kitty_pieces_open_ = false;
  ProbeAnswers::Pixels cell_{8, 16};
};

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  int Number(int below) {
    int high = Byte();
    return (high << 8 | Byte()) % below;
  }
  Rgb Colour() {  // braces read in order
    return Rgb{Byte(), Byte(), Byte()};
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

std::string Where(int column, int row) {
  return " at column " + std::to_string(column) + ", row " + std::to_string(row);
}

JUDGE void ExpectCell(const TerminalModel& terminal, int column, int row, char glyph,
                      uint32_t foreground, uint32_t background) {
  const Cell& cell = terminal.At(column, row);
  if (cell.glyph != glyph) {
    Finding(std::string("'") + cell.glyph + "' instead of '" + glyph + "'" + Where(column, row));
  }
  if (cell.foreground != foreground || cell.background != background) {
    Finding("colours " + std::to_string(cell.foreground) + "/" + std::to_string(cell.background) +
            " instead of " + std::to_string(foreground) + "/" + std::to_string(background) +
            Where(column, row));
  }
}

JUDGE void ExpectBlank(const TerminalModel& terminal, int column, int row) {
  ExpectCell(terminal, column, row, ' ', DefaultColour, DefaultColour);
}

// What half-block pixel (x, y) showing `colour` must look like: its 24-bit colour, or the
// palette number the dither gives for its place.
uint32_t Expected(ColourDepth depth, Rgb colour, int x, int y) {
  static PaletteDither palette256(256);
  static PaletteDither palette16(16);
  if (depth == ColourDepth::Palette256) return PaletteTag | palette256.Number(colour, x, y);
  if (depth == ColourDepth::Palette16) return PaletteTag | palette16.Number(colour, x, y);
  return TrueColourTag | static_cast<uint32_t>(colour.red << 16 | colour.green << 8 | colour.blue);
}

// The black around a framed picture: the host encodes it once, as at the picture's first
// pixel; black is in every palette, so the dither gives it the same number anywhere.
uint32_t ExpectedBlack(ColourDepth depth) {
  return Expected(depth, Rgb{0, 0, 0}, 0, 0);
}

// The text screen from its row `first_row` on, at the top of the terminal.
JUDGE void ExpectText(const TerminalModel& terminal, const TextScreen& text, int first_row) {
  int offset = first_row - 1;
  for (int row = 1; row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= terminal.Columns(); ++column) {
      if (row + offset > TextRows || column > TextColumns) {
        ExpectBlank(terminal, column, row);
        continue;
      }
      char c = text.At(column, row + offset);
      if (c >= 0x20 && c < 0x7F) {
        ExpectCell(terminal, column, row, c, DefaultColour, DefaultColour);
      } else if (c == '\0') {
        ExpectBlank(terminal, column, row);
      } else {
        // Another character is shown as some printable stand-in, never sent as it is.
        char shown = terminal.At(column, row).glyph;
        if (shown < 0x20 || shown >= 0x7F) Finding("no stand-in" + Where(column, row));
      }
    }
  }
  int cursor_row = std::max(text.cursor_row - offset, 1);
  if (!terminal.CursorVisible() || terminal.CursorColumn() != text.cursor_column ||
      terminal.CursorRow() != cursor_row) {
    Finding("the text cursor is not shown at column " + std::to_string(text.cursor_column) +
            ", row " + std::to_string(cursor_row));
  }
}

JUDGE void ExpectTooSmall(const TerminalModel& terminal) {
  std::string lines[] = {"landscape needs 80 x 24, this terminal is " +
                             std::to_string(terminal.Columns()) + " x " +
                             std::to_string(terminal.Rows()),
                         "a key still starts the pictures"};
  for (std::string& line : lines) {
    line.resize(std::min<std::size_t>(line.size(), std::size_t(terminal.Columns() - 1)));
  }
  for (int row = 1; row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= terminal.Columns(); ++column) {
      std::size_t i = static_cast<std::size_t>(column - 1);
      if (row <= 2 && i < lines[row - 1].size()) {
        ExpectCell(terminal, column, row, lines[row - 1][i], DefaultColour, DefaultColour);
      } else {
        ExpectBlank(terminal, column, row);
      }
    }
  }
  if (terminal.CursorVisible()) Finding("the cursor is shown beside the message");
}

// The pixel of the picture that half-block pixel (x, y) of its frame shows; -1 for the
// black around it.
JUDGE int PixelInFrame(const CellLayout& cells, int x, int y) {
  const PictureFrame& frame = cells.frame;
  int column = x - frame.left;
  int row = y - frame.top;
  if (column < 0 || row < 0 || column >= cells.picture.width || row >= cells.picture.height) {
    return -1;
  }
  return row * cells.picture.width + column;
}

// Checks the terminal shows a half-block picture in its frame: blank cells outside the frame,
// and `expect_cell(column, row, top, bottom)` for each of its cells, with the pixels of the
// picture in the cell's two halves (-1 for the black around it).
template <typename ExpectCellOfPicture>
JUDGE void ExpectPictureCells(const TerminalModel& terminal, const CellLayout& cells,
                              const ExpectCellOfPicture& expect_cell) {
  PictureSize space = cells.frame.space;
  for (int row = 1; row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= terminal.Columns(); ++column) {
      if (row > space.CellRows() || column > space.width) {
        ExpectBlank(terminal, column, row);
        continue;
      }
      expect_cell(column, row, PixelInFrame(cells, column - 1, 2 * row - 2),
                  PixelInFrame(cells, column - 1, 2 * row - 1));
    }
  }
  if (terminal.CursorVisible()) Finding("the cursor is shown over the picture");
}

// The colours a cell of a picture shows in its top and bottom halves: an upper half block its
// foreground over its background, a lower one the other way round, a full block its
// foreground in both, a blank its background in both. The last cell of each row is a block.
JUDGE std::pair<uint32_t, uint32_t> Halves(const TerminalModel& terminal, int column, int row,
                                           PictureSize size) {
  const Cell& cell = terminal.At(column, row);
  if (cell.glyph == ' ' && column < size.width) return {cell.background, cell.background};
  if (cell.glyph == LowerHalfBlock) return {cell.background, cell.foreground};
  if (cell.glyph == FullBlock) return {cell.foreground, cell.foreground};
  if (cell.glyph != HalfBlock) Finding("no block" + Where(column, row));
  return {cell.foreground, cell.background};
}

JUDGE void ExpectPicture(const TerminalModel& terminal, const std::vector<uint32_t>& codes,
                         uint32_t black, const CellLayout& cells) {
  auto code = [&](int pixel) { return pixel < 0 ? black : codes[static_cast<std::size_t>(pixel)]; };
  ExpectPictureCells(terminal, cells, [&](int column, int row, int top, int bottom) {
    if (Halves(terminal, column, row, cells.frame.space) != std::pair{code(top), code(bottom)}) {
      Finding("colours other than the picture's" + Where(column, row));
    }
  });
  if (terminal.Image()) Finding("an image left over the picture's cells");
}

// An image where the layout puts it, over no more columns than the terminal has and no more
// rows than those above the two kept free below it; every cell of that space black around
// it in both halves of each cell (`is_black` says of a colour), blank cells below it; the
// cursor below it.
template <typename IsBlack>
JUDGE void ExpectImage(const TerminalModel& terminal, ProbeAnswers::Pixels cell,
                       const ImageLayout& layout, int space_rows, const IsBlack& is_black) {
  if (!terminal.Image()) Finding("no image");
  if (terminal.KittyPiecesOpen()) Finding("a kitty image whose last piece never came");
  const ImageCover& image = *terminal.Image();
  if (image.column != layout.column || image.row != layout.row) {
    Finding("an image elsewhere than its place" + Where(image.column, image.row));
  }
  int columns = (image.width + cell.width - 1) / cell.width;
  int rows = (image.height + cell.height - 1) / cell.height;
  std::string size = " (" + std::to_string(image.width) + " x " + std::to_string(image.height) +
                     " pixels, cells of " + std::to_string(cell.width) + " x " +
                     std::to_string(cell.height) + ")";
  if (image.column + columns - 1 > terminal.Columns()) {
    Finding("an image wider than the terminal" + size);
  }
  if (image.row + rows - 1 > space_rows) Finding("an image over the rows kept free" + size);
  const PictureSize space{terminal.Columns(), 2 * space_rows};
  for (int row = 1; row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= terminal.Columns(); ++column) {
      if (row > space_rows) {
        ExpectBlank(terminal, column, row);
        continue;
      }
      const auto [top, bottom] = Halves(terminal, column, row, space);
      if (!is_black(top) || !is_black(bottom)) {
        Finding("a cell of the image's space not black" + Where(column, row));
      }
    }
  }
  if (terminal.CursorColumn() != 1 ||
      terminal.CursorRow() != std::min(space_rows + 1, terminal.Rows())) {
    Finding("the cursor is not below the image, but" +
            Where(terminal.CursorColumn(), terminal.CursorRow()));
  }
}

// A picture of screen indices through the palette: each half of each cell a palette number
// whose entry holds the DAC colour of the index there; of some index of the picture when it
// has more indices than the terminal has entries for it.
JUDGE void ExpectIndexedPicture(const TerminalModel& terminal, const std::vector<uint8_t>& indices,
                                const std::array<Rgb, NumDacEntries>& dac, const CellLayout& cells,
                                int entries) {
  // Index 0 around the picture in its frame.
  auto index_of = [&](int pixel) {
    return pixel < 0 ? uint8_t{0} : indices[static_cast<std::size_t>(pixel)];
  };
  std::array<bool, NumDacEntries> used{};
  int used_count = 0;
  const PictureFrame& frame = cells.frame;
  for (int y = 0; y < frame.space.height; ++y) {
    for (int x = 0; x < frame.space.width; ++x) {
      uint8_t index = index_of(PixelInFrame(cells, x, y));
      if (!used[index]) ++used_count;
      used[index] = true;
    }
  }
  auto expect = [&](uint32_t code, uint8_t index, int column, int row) {
    if ((code & PaletteTag) == 0) Finding("no palette number" + Where(column, row));
    const std::optional<Rgb>& shown = terminal.Entry(code);
    if (!shown) Finding("an entry left in the terminal's own colour" + Where(column, row));
    if (used_count <= entries && !(*shown == dac[index])) {
      Finding("an entry that does not hold its index's colour" + Where(column, row));
    }
    bool some = false;
    for (int other = 0; other < NumDacEntries; ++other) {
      some = some || (used[static_cast<std::size_t>(other)] &&
                      *shown == dac[static_cast<std::size_t>(other)]);
    }
    if (!some) Finding("an entry of no colour of the picture" + Where(column, row));
  };
  ExpectPictureCells(terminal, cells, [&](int column, int row, int top, int bottom) {
    auto [top_code, bottom_code] = Halves(terminal, column, row, frame.space);
    expect(top_code, index_of(top), column, row);
    expect(bottom_code, index_of(bottom), column, row);
  });
  if (terminal.Image()) Finding("an image left over the picture's cells");
}

DacColor ToDac(Rgb colour) {
  return DacColor{static_cast<uint8_t>(colour.red >> 2), static_cast<uint8_t>(colour.green >> 2),
                  static_cast<uint8_t>(colour.blue >> 2)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader input(data, size);
  constexpr ColourDepth Depths[] = {ColourDepth::TrueColour, ColourDepth::Palette256,
                                    ColourDepth::LoadedPalette, ColourDepth::ConsolePalette};
  uint8_t first = input.Byte();
  ColourDepth depth = Depths[first % 4];
  // Blanks as spaces, or erased in a terminal that erases in the background colour.
  BlankCells blanks = first / 12 % 2 == 0 ? BlankCells::Spaces : BlankCells::Erased;
  // Images, as the terminal's answers give them: the cell size, the largest image and the
  // colour registers.
  auto images = static_cast<TerminalImages>(first / 4 % 3);
  ProbeAnswers::Pixels cell_size{8, 16};
  std::optional<ProbeAnswers::Pixels> largest;
  int registers = NumDacEntries;
  if (images != TerminalImages::Cells) {
    cell_size = ProbeAnswers::Pixels{1 + input.Byte() % 16, 1 + input.Byte() % 32};
    if (input.Byte() & 1)
      largest = ProbeAnswers::Pixels{1 + input.Number(2048), 1 + input.Number(2048)};
    registers = 1 + input.Byte();
  }
  // The screen behind the image: its indices and DAC.
  std::vector<uint8_t> screen(ScreenWidth * ScreenHeight);
  std::array<DacColor, NumDacEntries> screen_dac{};
  bool revealed = false;
  bool indexed = depth == ColourDepth::LoadedPalette || depth == ColourDepth::ConsolePalette;
  int entries = depth == ColourDepth::ConsolePalette ? 16 : 240;
  std::vector<uint8_t> indices;  // the picture of a palette depth
  std::array<Rgb, NumDacEntries> dac{};
  TerminalCanvas canvas(depth, blanks);
  TerminalModel terminal;
  // A terminal that fills erased characters with its own colours when the blanks are spaces:
  // the canvas must not erase there.
  terminal.SetErasesInBackground(blanks == BlankCells::Erased);
  terminal.Resize(80, 25);
  terminal.SetColourRegisters(registers);
  terminal.SetCell(cell_size);
  TerminalSize terminal_size{80, 25};
  TextScreen text{};
  text.cells.fill(' ');
  text.cursor_column = 1;
  text.cursor_row = 1;
  std::vector<Rgb> picture;
  PictureSize picture_size{0, 0};
  CellLayout cells{{0, 0}, {{0, 0}, 0, 0}};
  std::vector<uint32_t> codes;  // what each pixel of the picture must look like
  auto set_pixel = [&](std::size_t pixel, Rgb colour) {
    picture[pixel] = colour;
    int x = static_cast<int>(pixel) % picture_size.width;
    int y = static_cast<int>(pixel) / picture_size.width;
    codes[pixel] = Expected(depth, colour, x, y);
  };
  auto fit_picture = [&] {
    cells = PlaceCells(terminal_size, cell_size);
    PictureSize fitted = cells.picture;
    if (fitted == picture_size) return;
    picture_size = fitted;
    picture.assign(static_cast<std::size_t>(fitted.width * fitted.height), Rgb{0, 0, 0});
    codes.assign(picture.size(), 0);
    for (std::size_t pixel = 0; pixel < picture.size(); ++pixel) set_pixel(pixel, Rgb{0, 0, 0});
    indices.assign(picture.size(), 0);
  };
  bool graphics = false;
  // What is on the terminal, as the terminal host keeps it.
  enum class Shown { Nothing, Text, TooSmall, Picture, Image } shown = Shown::Nothing;
  std::string out;
  while (!input.Empty()) {
    out.clear();
    uint8_t operation = input.Byte();
    switch (operation % 4) {
      case 0:  // the terminal is resized: the host clears it and draws again
        terminal_size = TerminalSize{1 + input.Number(MaxColumns), 1 + input.Number(MaxRows)};
        terminal.Resize(terminal_size.columns, terminal_size.rows);
        canvas.Clear(out);
        shown = Shown::Nothing;
        break;
      case 1:  // characters written to the text screen, until graphics start
        if (graphics) break;
        for (int count = operation / 4 % 8; count >= 0; --count) {
          auto cell = static_cast<std::size_t>(input.Number(TextColumns * TextRows));
          text.cells[cell] = static_cast<char>(input.Byte());
        }
        text.cursor_column = 1 + input.Byte() % TextColumns;
        text.cursor_row = 1 + input.Byte() % TextRows;
        break;
      case 2: {  // pixels of the picture change, while the cells show it being drawn
        graphics = true;
        revealed = false;
        fit_picture();
        if (images != TerminalImages::Cells) {
          if (operation & 0x80) std::fill(screen.begin(), screen.end(), input.Byte());
          for (int count = operation / 4 % 16; count > 0; --count) {
            screen[input.Number(ScreenHeight) * ScreenWidth + input.Number(ScreenWidth)] =
                input.Byte();
          }
        }
        if (operation & 0x80) {
          Rgb colour = input.Colour();
          for (std::size_t pixel = 0; pixel < picture.size(); ++pixel) set_pixel(pixel, colour);
        }
        for (int count = operation / 4 % 16; count > 0; --count) {
          auto pixel = static_cast<std::size_t>(input.Number(static_cast<int>(picture.size())));
          if (indexed) {
            indices[pixel] = input.Byte();
          } else {
            set_pixel(pixel, input.Colour());
          }
        }
        break;
      }
      default:  // presented again, recoloured when the picture is of indices; complete
        revealed = (operation & 0x40) != 0;
        for (int count = operation / 4 % 16;
             (indexed || images != TerminalImages::Cells) && count > 0; --count) {
          uint8_t entry = input.Byte();
          dac[entry] = input.Colour();
          screen_dac[entry] = ToDac(dac[entry]);
        }
        break;
    }
    // As the terminal host presents: the text or the message before graphics start, then the
    // picture, after a clear when something else was shown.
    // The title fits on 24 rows without its blank first row.
    bool fits = terminal_size.columns >= TextColumns && terminal_size.rows >= TextRows - 1;
    int first_text_row = terminal_size.rows >= TextRows ? 1 : 2;
    Shown wanted = graphics ? Shown::Picture : fits ? Shown::Text : Shown::TooSmall;
    if (graphics && revealed && images != TerminalImages::Cells) wanted = Shown::Image;
    if (shown == Shown::Image && wanted != Shown::Image && images == TerminalImages::Kitty) {
      out += DeleteKittyImage(1);
    }
    if (wanted == Shown::Picture && shown != wanted) canvas.Clear(out);
    shown = wanted;
    ImageLayout layout = PlaceImage(terminal_size, cell_size, largest);
    if (wanted == Shown::Image) {
      // The space black through the cells, then the image in it.
      fit_picture();
      canvas.SetFrame(cells.frame);
      if (indexed) {
        canvas.DrawIndexedPicture(std::vector<uint8_t>(indices.size(), 0), dac, picture_size,
                                  terminal_size, out);
      } else {
        canvas.DrawPicture(std::vector<Rgb>(picture.size(), Rgb{0, 0, 0}), picture_size,
                           terminal_size, out);
      }
      out += "\x1b[" + std::to_string(layout.row) + ";" + std::to_string(layout.column) + "H";
      if (images == TerminalImages::Sixel) {
        out += EncodeSixelPicture(screen.data(), screen_dac, layout.area, registers);
      } else {
        out += EncodeKittyPicture(screen.data(), screen_dac, layout.area, 1);
      }
      out += "\x1b[" + std::to_string(PictureSpace(terminal_size).rows + 1) + ";1H";
      canvas.LoseCursor();
    } else if (wanted == Shown::Text) {
      canvas.DrawText(text, out, first_text_row);
    } else if (wanted == Shown::TooSmall) {
      canvas.DrawTooSmall(terminal_size, out);
    } else {
      fit_picture();
      canvas.SetFrame(cells.frame);
      if (indexed) {
        canvas.DrawIndexedPicture(indices, dac, picture_size, terminal_size, out);
      } else {
        canvas.DrawPicture(picture, picture_size, terminal_size, out);
      }
    }
    terminal.Replay(out);
    if (wanted == Shown::Text) ExpectText(terminal, text, first_text_row);
    if (wanted == Shown::TooSmall) ExpectTooSmall(terminal);
    if (wanted == Shown::Image) {
      ExpectImage(terminal, cell_size, layout, PictureSpace(terminal_size).rows,
                  [&](uint32_t code) {
                    if (!indexed) return code == ExpectedBlack(depth);
                    const std::optional<Rgb>& entry = terminal.Entry(code);
                    return (code & PaletteTag) != 0 && entry && *entry == dac[0];
                  });
    }
    if (wanted == Shown::Picture && indexed) {
      ExpectIndexedPicture(terminal, indices, dac, cells, entries);
    } else if (wanted == Shown::Picture) {
      ExpectPicture(terminal, codes, ExpectedBlack(depth), cells);
    }
  }
  // On the way out: colours reset and the cursor shown, in column 1 of the row below what
  // is shown (on the last row when that made the terminal scroll).
  int last_shown = 0;
  for (int row = 1; row <= terminal.Rows(); ++row) {
    for (int column = 1; column <= terminal.Columns(); ++column) {
      if (terminal.At(column, row).glyph != ' ') last_shown = row;
    }
  }
  out.clear();
  canvas.Leave(out);
  terminal.Replay(out);
  // A picture shown through the palette stays in the fixed colours of its DAC colours (256 of
  // them, 16 on the Linux console), not in the terminal's own colours of the entries; unless
  // the new line below it scrolled it up, on a terminal no taller than it.
  const PictureSize space = cells.frame.space;
  if (shown == Shown::Picture && indexed && graphics && space.CellRows() < terminal.Rows()) {
    ColourDepth kept =
        depth == ColourDepth::ConsolePalette ? ColourDepth::Palette16 : ColourDepth::Palette256;
    std::vector<uint32_t> kept_codes(indices.size());
    for (std::size_t pixel = 0; pixel < indices.size(); ++pixel) {
      kept_codes[pixel] =
          Expected(kept, dac[indices[pixel]], static_cast<int>(pixel) % picture_size.width,
                   static_cast<int>(pixel) / picture_size.width);
    }
    auto code = [&](int pixel) {
      return pixel < 0 ? ExpectedBlack(kept) : kept_codes[static_cast<std::size_t>(pixel)];
    };
    for (int row = 1; row <= space.CellRows(); ++row) {
      for (int column = 1; column <= space.width; ++column) {
        std::pair<uint32_t, uint32_t> wanted{code(PixelInFrame(cells, column - 1, 2 * row - 2)),
                                             code(PixelInFrame(cells, column - 1, 2 * row - 1))};
        if (Halves(terminal, column, row, space) != wanted) {
          Finding("the picture left behind is not in its fixed colours" + Where(column, row));
        }
      }
    }
  }
  if (terminal.Foreground() != DefaultColour || terminal.Background() != DefaultColour) {
    Finding("the colours are not reset on the way out");
  }
  if (!terminal.CursorVisible()) Finding("the cursor is hidden on the way out");
  if (!terminal.PaletteOwn()) Finding("a palette entry is not put back on the way out");
  if (shown == Shown::Image) {
    // The last picture stays, with the cursor below its space.
    if (!terminal.Image()) Finding("the image is gone on the way out");
    last_shown = PictureSpace(terminal_size).rows;
  }
  if (last_shown > 0 && (terminal.CursorColumn() != 1 ||
                         terminal.CursorRow() != std::min(last_shown + 1, terminal.Rows()))) {
    Finding("the cursor is not below what is shown on the way out, but" +
            Where(terminal.CursorColumn(), terminal.CursorRow()));
  }
  return 0;
}
