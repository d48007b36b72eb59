#include "hosts/terminal/detail/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view HalfBlock = "\u2580";
// The dithered depths also write these, where they save colour codes.
constexpr std::string_view LowerHalfBlock = "\u2584";
constexpr std::string_view FullBlock = "\u2588";

// Whether a cell shows a glyph of the blocks, not a blank.
bool IsBlock(const std::string& glyph) {
  return glyph == HalfBlock || glyph == LowerHalfBlock || glyph == FullBlock;
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// What a terminal shows of what a canvas wrote, taken as xterm takes it: each cell's glyph
// and the colours of its two halves, where a blank shows its background in both. Colours as
// the canvas codes them (0xRRGGBB in 24-bit colour, else a palette number), Unset for the
// terminal's own. An erase fills cells with the background colour in use, or with the
// terminal's own in a terminal that does not erase in the background colour.
constexpr uint32_t Unset = 0xFFFFFFFF;
struct ShownCell {
  std::string glyph = " ";
  uint32_t top = Unset;
  uint32_t bottom = Unset;
  bool drawn = false;  // written or erased since the terminal was cleared
};

class CellTerminal {
 public:
  explicit CellTerminal(TerminalSize size, BlankCells erases = BlankCells::Erased)
      : size_(size),
        cells_(static_cast<std::size_t>(size.columns * size.rows)),
        erases_in_background_(erases == BlankCells::Erased) {}

  // A byte or sequence of another kind than the canvas writes is a failure of the test.
  void Replay(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      if (bytes[at] == '\x1b') {
        at = Sequence(bytes, at);
      } else if (bytes.compare(at, HalfBlock.size(), HalfBlock) == 0) {
        Put(std::string(HalfBlock), foreground_, background_);
        at += HalfBlock.size();
      } else if (bytes.compare(at, LowerHalfBlock.size(), LowerHalfBlock) == 0) {
        Put(std::string(LowerHalfBlock), background_, foreground_);
        at += LowerHalfBlock.size();
      } else if (bytes.compare(at, FullBlock.size(), FullBlock) == 0) {
        Put(std::string(FullBlock), foreground_, foreground_);
        at += FullBlock.size();
      } else if (bytes[at] >= 0x20 && bytes[at] < 0x7F) {
        Put(std::string(1, bytes[at]), background_, background_);
        ++at;
      } else {
        ADD_FAILURE() << "a byte the canvas does not write: " << int{bytes[at]};
        return;
      }
    }
  }
  const ShownCell& At(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * size_.columns + column - 1)];
  }
  int CellsDrawn() const {
    int drawn = 0;
    for (const ShownCell& cell : cells_) drawn += cell.drawn ? 1 : 0;
    return drawn;
  }
  int Erases() const { return erases_; }

 private:
  std::size_t Sequence(const std::string& bytes, std::size_t start) {
    if (bytes.compare(start, 2, "\x1b[") != 0) {
      ADD_FAILURE() << "an escape sequence other than CSI";
      return bytes.size();
    }
    std::size_t end = bytes.find_first_not_of("0123456789;?", start + 2);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a CSI sequence cut short";
      return bytes.size();
    }
    std::string parameters = bytes.substr(start + 2, end - start - 2);
    char final_byte = bytes[end];
    if (parameters == "?25" && (final_byte == 'h' || final_byte == 'l')) return end + 1;
    std::vector<int> numbers;
    std::istringstream split(parameters);
    for (std::string number; std::getline(split, number, ';');) {
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
    }
    auto number = [&](std::size_t i) { return i < numbers.size() ? std::max(numbers[i], 1) : 1; };
    if (final_byte == 'H') {
      row_ = std::min(number(0), size_.rows);
      column_ = std::min(number(1), size_.columns);
      wrap_pending_ = false;
    } else if (final_byte == 'J' && parameters == "2") {
      uint32_t erased = erases_in_background_ ? background_ : Unset;
      for (ShownCell& cell : cells_) cell = ShownCell{" ", erased, erased, false};
    } else if (final_byte == 'X') {
      ++erases_;
      uint32_t erased = erases_in_background_ ? background_ : Unset;
      int last = std::min(column_ + number(0) - 1, size_.columns);
      for (int column = column_; column <= last; ++column) {
        Cell(column) = ShownCell{" ", erased, erased, true};
      }
      wrap_pending_ = false;
    } else if (final_byte == 'm') {
      Colours(numbers.empty() ? std::vector<int>{0} : numbers);
    } else {
      ADD_FAILURE() << "a CSI sequence the canvas does not write: " << parameters << final_byte;
    }
    return end + 1;
  }

  void Colours(const std::vector<int>& numbers) {
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      int n = numbers[k];
      if (n == 0) {
        foreground_ = background_ = Unset;
      } else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
        (n == 38 ? foreground_ : background_) = static_cast<uint32_t>(numbers[k + 2]);
        k += 2;
      } else if ((n == 38 || n == 48) && k + 4 < numbers.size() && numbers[k + 1] == 2) {
        (n == 38 ? foreground_ : background_) =
            static_cast<uint32_t>(numbers[k + 2] << 16 | numbers[k + 3] << 8 | numbers[k + 4]);
        k += 4;
      } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
        foreground_ = static_cast<uint32_t>(n % 10 + (n >= 90 ? 8 : 0));
      } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
        background_ = static_cast<uint32_t>(n % 10 + (n >= 100 ? 8 : 0));
      } else {
        ADD_FAILURE() << "a colour code the canvas does not write: " << n;
      }
    }
  }

  ShownCell& Cell(int column) {
    return cells_[static_cast<std::size_t>((row_ - 1) * size_.columns + column - 1)];
  }

  // A character that shows `top` in its top half and `bottom` in its bottom half.
  void Put(std::string glyph, uint32_t top, uint32_t bottom) {
    if (wrap_pending_) {
      if (row_ == size_.rows) ADD_FAILURE() << "the terminal scrolls";
      column_ = 1;
      row_ = std::min(row_ + 1, size_.rows);
    }
    Cell(column_) = ShownCell{std::move(glyph), top, bottom, true};
    wrap_pending_ = column_ == size_.columns;
    column_ = std::min(column_ + 1, size_.columns);
  }

  TerminalSize size_;
  std::vector<ShownCell> cells_;
  int column_ = 1;
  int row_ = 1;
  bool wrap_pending_ = false;
  uint32_t foreground_ = Unset;
  uint32_t background_ = Unset;
  bool erases_in_background_;
  int erases_ = 0;
};

// The cells of `terminal` that do not show `codes` (one per half-block pixel of a picture of
// `size` at the top left), and those beside and below it that are not blank in the
// terminal's own colours.
int CellsUnlikeThePicture(const CellTerminal& terminal, TerminalSize terminal_size,
                          const std::vector<uint32_t>& codes, PictureSize size) {
  int unlike = 0;
  for (int row = 1; row <= terminal_size.rows; ++row) {
    for (int column = 1; column <= terminal_size.columns; ++column) {
      const ShownCell& cell = terminal.At(column, row);
      if (row > size.CellRows() || column > size.width) {
        unlike += cell.glyph == " " && cell.top == Unset && cell.bottom == Unset ? 0 : 1;
        continue;
      }
      auto top = static_cast<std::size_t>(2 * (row - 1) * size.width + column - 1);
      bool shown = (IsBlock(cell.glyph) || cell.glyph == " ") && cell.top == codes[top] &&
                   cell.bottom == codes[top + static_cast<std::size_t>(size.width)];
      unlike += shown ? 0 : 1;
    }
  }
  return unlike;
}

// The terminal is given in columns and rows of cells, the picture in pixels, two of them to a row
// of cells.
struct FitCase {
  TerminalSize terminal;
  PictureSize picture;
};

TEST(FitPictureTest, FillsTheTerminalAtFourToThreeAboveItsLastTwoRows) {
  // With 80 x 25, 23 usable rows give 46 pixel rows, and 46 * 4 / 3 = 61.3 gives 61 columns. With
  // 80 x 50, 96 pixel rows would need 128 columns, so the width rules: 80 * 3 / 4 = 60. With 10
  // columns the height would be 7.5 and becomes 8.
  const FitCase cases[] = {
      {{80, 25}, {61, 46}},  // limited by the height: 23 rows
      {{80, 50}, {80, 60}},  // limited by the width
      {{200, 60}, {154, 116}},
      {{10, 100}, {10, 8}},
      {{1, 1}, {1, 2}},  // never empty
      // No more than the screen's pixels, however large the terminal.
      {{641, 242}, {640, 480}},
      {{2000, 300}, {640, 480}},
      {{65535, 65535}, {640, 480}},
      {{65535, 200}, {528, 396}},
  };
  for (const FitCase& c : cases) {
    PictureSize fit = FitPicture(c.terminal);
    EXPECT_EQ(fit, c.picture) << c.terminal.columns << " x " << c.terminal.rows;
    // An odd height would leave the last cell without a lower pixel.
    EXPECT_EQ(fit.height % 2, 0);
    EXPECT_LE(fit.width, c.terminal.columns);
    // Two rows stay free below the picture, except in a terminal of one or two rows, where the
    // picture still takes one.
    EXPECT_LE(fit.CellRows(), std::max(c.terminal.rows - 2, 1));
    EXPECT_LE(fit.width, ScreenWidth);
    EXPECT_LE(fit.height, ScreenHeight);
  }
}

class AveragePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pixels_.assign(ScreenWidth * ScreenHeight, 0);
    // DAC channels run from 0 to 63, so 63 must come out as 255 in the averaged picture.
    dac_[1] = DacColor{63, 63, 63};
    dac_[2] = DacColor{63, 0, 0};
  }
  // Right and bottom are exclusive, and a later call overwrites an earlier one where they overlap.
  void Fill(int left, int top, int right, int bottom, uint8_t index) {
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x)
        pixels_[static_cast<std::size_t>(y * ScreenWidth + x)] = index;
    }
  }
  std::vector<uint8_t> pixels_;
  // Zeroed, so index 0, which SetUp puts everywhere, is black.
  std::array<DacColor, NumDacEntries> dac_{};
};

TEST_F(AveragePictureTest, EachPixelIsTheAverageOfTheScreenPixelsItCovers) {
  Fill(0, 0, ScreenWidth / 2, ScreenHeight, 1);             // left half white, right half black
  // Covers the lower half of the white area as well, so only the top left quarter stays white.
  Fill(0, ScreenHeight / 2, ScreenWidth, ScreenHeight, 2);  // bottom half red
  auto halves = AveragePicture(pixels_.data(), dac_, PictureSize{2, 2});
  EXPECT_EQ(halves, (std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {255, 0, 0}}));
  auto whole = AveragePicture(pixels_.data(), dac_, PictureSize{1, 2});
  // The upper pixel covers as much white as black: 127.5, rounded up to 128.
  EXPECT_EQ(whole, (std::vector<Rgb>{{128, 128, 128}, {255, 0, 0}}));
}

TEST_F(AveragePictureTest, PictureLargerThanTheScreenHasNoGaps) {
  Fill(ScreenWidth - 1, ScreenHeight - 1, ScreenWidth, ScreenHeight, 2);
  // Each screen pixel now spans 2 x 2 picture pixels, so a block is smaller than a screen pixel
  // but must still take its colour. The one red pixel in the corner fills the last two of the
  // bottom row, and the third from the end is black.
  PictureSize size{2 * ScreenWidth, 2 * ScreenHeight};
  auto picture = AveragePicture(pixels_.data(), dac_, size);
  ASSERT_EQ(picture.size(), static_cast<std::size_t>(size.width * size.height));
  EXPECT_EQ(picture.back(), (Rgb{255, 0, 0}));
  EXPECT_EQ(picture[picture.size() - 2], (Rgb{255, 0, 0}));
  EXPECT_EQ(picture[picture.size() - 3], (Rgb{0, 0, 0}));
}

TEST(NearestPaletteColourTest, PicksTheCubeOrTheGreyRamp) {
  // Cube colours are 16 + 36r + 6g + b with levels 0, 95, 135, 175, 215 and 255: (95, 135, 175)
  // has steps 1, 2, 3 and gives 67. Greys are 8 + 10n from index 232, so 128 gives 244. Black is
  // expected at 16, as the first sixteen entries are left out of the search.
  const std::pair<Rgb, int> cases[] = {
      {{0, 0, 0}, 16},  {{255, 255, 255}, 231}, {{255, 0, 0}, 196},     {{95, 135, 175}, 67},
      {{8, 8, 8}, 232}, {{128, 128, 128}, 244}, {{238, 238, 238}, 255}, {{100, 0, 0}, 52},
  };
  for (const auto& [colour, expected] : cases) {
    EXPECT_EQ(NearestPaletteColour(colour), expected)
        << int{colour.red} << "," << int{colour.green} << "," << int{colour.blue};
  }
}

TEST(NearestPaletteColourTest, EveryPaletteColourIsItsOwnNearest) {
  // Works because the cube and the grey ramp have no colour in common; a duplicate would make one
  // of the two indices unreachable.
  for (int index = 16; index < 256; ++index) {
    EXPECT_EQ(NearestPaletteColour(PaletteColourRgb(index)), index);
  }
  for (int index = 0; index < 16; ++index) {
    EXPECT_EQ(NearestBasicColour(PaletteColourRgb(index)), index);
  }
}

TEST(NearestPaletteColourTest, DarkColoursKeepTheirHueWhereThePaletteHasOne) {
  // Plain RGB distance would fail here. For (70, 50, 0) the grey (38, 38, 38) has a squared
  // distance of 2612 and the olive (95, 95, 0) one of 2650, so the grey would win and the hue
  // would be lost.
  const std::pair<Rgb, int> cases[] = {
      {{60, 5, 10}, 52},     // dark red: (95, 0, 0), not the grey ramp
      {{0, 60, 70}, 23},     // dark teal: (0, 95, 95)
      {{70, 50, 0}, 58},     // dark olive: (95, 95, 0)
      {{120, 40, 130}, 53},  // purple: (95, 0, 95)
  };
  for (const auto& [colour, expected] : cases) {
    EXPECT_EQ(NearestPaletteColour(colour), expected)
        << int{colour.red} << "," << int{colour.green} << "," << int{colour.blue};
  }
  // Results are entries 0-15, where 8 and above are the bright colours.
  const std::pair<Rgb, int> basic[] = {
      {{200, 30, 20}, 1},
      {{20, 30, 190}, 4},
      {{250, 240, 90}, 11},
      {{90, 90, 90}, 8},
  };
  for (const auto& [colour, expected] : basic) {
    EXPECT_EQ(NearestBasicColour(colour), expected)
        << int{colour.red} << "," << int{colour.green} << "," << int{colour.blue};
  }
}

TEST(LabTest, KnownColoursHaveTheirCielabValues) {
  struct Case {
    Rgb colour;
    float lightness, a, b;
  } cases[] = {
      {{255, 255, 255}, 100.0F, 0.0F, 0.0F}, {{0, 0, 0}, 0.0F, 0.0F, 0.0F},
      {{255, 0, 0}, 53.24F, 80.09F, 67.20F}, {{0, 0, 255}, 32.30F, 79.19F, -107.86F},
      {{128, 128, 128}, 53.59F, 0.0F, 0.0F},
  };
  // The expected values are rounded to two decimals, hence the tolerance. Pure red and mid grey
  // are almost equal in lightness, so only a and b keep them apart.
  for (const Case& c : cases) {
    Lab lab = ToLab(c.colour);
    EXPECT_NEAR(lab.lightness, c.lightness, 0.05) << int{c.colour.red};
    EXPECT_NEAR(lab.a, c.a, 0.05) << int{c.colour.red};
    EXPECT_NEAR(lab.b, c.b, 0.05) << int{c.colour.red};
  }
  // Black and white both have a and b at 0, so their difference is the lightness gap alone.
  EXPECT_NEAR(ColourDifference(ToLab({255, 255, 255}), ToLab({0, 0, 0})), 100.0F, 0.01);
}

TEST(TerminalColourDepthTest, FollowsTermAndColorterm) {
  struct Case {
    std::string_view term, colorterm;
    std::optional<ColourDepth> depth;
  } cases[] = {
      {"xterm-256color", "", ColourDepth::Palette256},
      {"tmux-256color", "", ColourDepth::Palette256},
      {"screen", "", ColourDepth::Palette256},  // tmux's default: it maps 256 colours itself
      {"", "", ColourDepth::Palette256},
      {"xterm-256color", "truecolor", ColourDepth::TrueColour},
      {"linux", "24bit", ColourDepth::TrueColour},
      {"linux", "", ColourDepth::Palette16},
      {"xterm", "", ColourDepth::Palette16},
      {"xterm-16color", "", ColourDepth::Palette16},
      {"xterm", "yes", ColourDepth::Palette256},  // a COLORTERM of any kind: more than 16
      {"dumb", "", std::nullopt},
      {"dumb", "truecolor", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalColourDepth(c.term, c.colorterm), c.depth) << c.term << " " << c.colorterm;
  }
}

std::vector<Rgb> Noise(PictureSize size, unsigned seed) {
  // The standard fixes the numbers mt19937 gives for a seed, so a seed means the same picture on
  // every platform.
  std::mt19937 engine(seed);
  std::vector<Rgb> picture;
  for (int i = 0; i < size.width * size.height; ++i) {
    // One draw supplies the whole pixel: 0x12345678 gives red 0x78, green 0x56 and blue 0x34.
    auto value = engine();
    picture.push_back(Rgb{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16)});
  }
  return picture;
}

// The colour settings of every SGR sequence in `out`, one list of numbers each: {31},
// {48, 5, 17}, {38, 2, 1, 2, 3}.
std::vector<std::vector<int>> ColourSettings(const std::string& out) {
  std::vector<std::vector<int>> settings;
  for (auto at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    std::size_t end = out.find_first_not_of("0123456789;", at + 2);
    // Skips sequences that are not SGR, such as the cursor move ESC[3;6H; in ESC[?25h the search
    // already stops at the question mark.
    if (end == std::string::npos || out[end] != 'm') continue;
    std::vector<int> numbers;
    std::istringstream parameters(out.substr(at + 2, end - at - 2));
    for (std::string number; std::getline(parameters, number, ';');) {
      // An empty parameter means 0 in an SGR sequence, and stoi would throw on it.
      numbers.push_back(number.empty() ? 0 : std::stoi(number));
    }
    for (std::size_t first = 0; first < numbers.size();) {
      std::size_t count = 1;
      if ((numbers[first] == 38 || numbers[first] == 48) && first + 1 < numbers.size()) {
        // Direct colours take five numbers, palette colours three and all else one, so
        // 38;5;17;48;5;2 splits into {38, 5, 17} and {48, 5, 2}.
        count = numbers[first + 1] == 2 ? 5 : numbers[first + 1] == 5 ? 3 : 1;
      }
      // A colour cut off at the end of its sequence becomes a shorter list, which the form checks
      // then reject by its size.
      std::size_t last = std::min(first + count, numbers.size());
      settings.emplace_back(numbers.begin() + static_cast<std::ptrdiff_t>(first),
                            numbers.begin() + static_cast<std::ptrdiff_t>(last));
      first = last;
    }
  }
  return settings;
}

bool IsByte(int number) {
  return number >= 0 && number <= 255;
}
bool SetsForegroundOrBackground(int number) {
  return number == 38 || number == 48;
}

bool IsDirectColour(const std::vector<int>& setting) {
  return setting.size() == 5 && SetsForegroundOrBackground(setting[0]) && setting[1] == 2 &&
         IsByte(setting[2]) && IsByte(setting[3]) && IsByte(setting[4]);
}
bool IsPaletteNumber(const std::vector<int>& setting) {
  return setting.size() == 3 && SetsForegroundOrBackground(setting[0]) && setting[1] == 5 &&
         IsByte(setting[2]);
}
// The codes every colour terminal knows, and the bright eight.
bool IsBasicColour(const std::vector<int>& setting) {
  if (setting.size() != 1) return false;
  int code = setting[0];
  // Foreground and background codes, normal and then bright. The default-colour codes 39 and 49
  // fall outside, so a canvas that wrote them would fail.
  return (code >= 30 && code <= 37) || (code >= 40 && code <= 47) || (code >= 90 && code <= 97) ||
         (code >= 100 && code <= 107);
}

// The colour depths a picture of RGB pixels is drawn in, and the form of every colour
// setting each may write.
struct DepthCase {
  ColourDepth depth;
  const char* name;
  bool (*has_its_form)(const std::vector<int>& setting);
};
const DepthCase DepthCases[] = {
    {ColourDepth::TrueColour, "24-bit", IsDirectColour},
    {ColourDepth::Palette256, "256 colours", IsPaletteNumber},
    {ColourDepth::Palette16, "16 colours", IsBasicColour},
};

// What a new canvas of `depth` writes for a picture of noise that fills the terminal.
std::string NoiseDrawn(ColourDepth depth, TerminalSize terminal, unsigned seed) {
  PictureSize size = FitPicture(terminal);
  // Being new, the canvas knows nothing of the screen and has to write every cell.
  TerminalCanvas canvas(depth);
  std::string out;
  canvas.DrawPicture(Noise(size, seed), size, terminal, out);
  return out;
}

TEST(TerminalCanvasTest, EachColourDepthWritesColourCodesOfItsOwnFormOnly) {
  for (const DepthCase& c : DepthCases) {
    SCOPED_TRACE(c.name);
    std::string out = NoiseDrawn(c.depth, {80, 25}, 3);
    std::set<std::vector<int>> settings;
    for (const std::vector<int>& setting : ColourSettings(out)) {
      // A reset is split off as {0} and has none of these forms, so drawing a picture may not
      // write one either.
      EXPECT_TRUE(c.has_its_form(setting)) << testing::PrintToString(setting);
      settings.insert(setting);
    }
    // The same colour in front and behind counts as two settings, since their codes differ.
    EXPECT_GE(settings.size(), 16u) << "noise shows at least 16 colours in front and behind";
  }
}

TEST(TerminalCanvasTest, WholeNoisyPictureOfALargeTerminalStaysSmall) {
  const TerminalSize terminal{80, 50};
  PictureSize size = FitPicture(terminal);
  for (const DepthCase& c : DepthCases) {
    SCOPED_TRACE(c.name);
    std::string out = NoiseDrawn(c.depth, terminal, 1);
    CellTerminal shown(terminal);
    shown.Replay(out);
    EXPECT_EQ(shown.CellsDrawn(), size.width * size.CellRows());
    EXPECT_LT(out.size(), 200'000u);
  }
}

TEST(TerminalBlankCellsTest, ErasesWhereTheTerminalErasesInTheBackgroundColour) {
  struct Case {
    std::string_view term;
    bool in_tmux;
    BlankCells blanks;
  } cases[] = {
      {"xterm-256color", false, BlankCells::Erased},
      {"xterm", false, BlankCells::Erased},
      {"xterm-kitty", false, BlankCells::Erased},
      {"rxvt-unicode-256color", false, BlankCells::Erased},
      {"linux", false, BlankCells::Erased},
      {"tmux-256color", false, BlankCells::Erased},
      {"screen", true, BlankCells::Erased},            // tmux's default TERM
      {"screen-256color", false, BlankCells::Spaces},  // GNU screen
      {"xterm-color", false, BlankCells::Spaces},
      {"vt100", false, BlankCells::Spaces},
      {"", false, BlankCells::Spaces},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TerminalBlankCells(c.term, c.in_tmux), c.blanks) << c.term << " " << c.in_tmux;
  }
}

// The codes of a picture of `size`: its colours in 24-bit, or the palette numbers of the
// dither in 256 colours.
std::vector<uint32_t> CodesOf(ColourDepth depth, const std::vector<Rgb>& picture,
                              PictureSize size) {
  PaletteDither dither(256);
  std::vector<uint32_t> codes;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    Rgb colour = picture[i];
    int x = static_cast<int>(i) % size.width;
    int y = static_cast<int>(i) / size.width;
    codes.push_back(
        depth == ColourDepth::Palette256
            ? dither.Number(colour, x, y)
            : static_cast<uint32_t>(colour.red << 16 | colour.green << 8 | colour.blue));
  }
  return codes;
}

// A picture of runs of cells of one colour, 1 to 13 long, between cells of two colours, some
// of them at the end of a row; `shade` moves every colour.
std::vector<Rgb> Runs(PictureSize size, int shade) {
  std::vector<Rgb> picture(static_cast<std::size_t>(size.width * size.height));
  for (int row = 0; row < size.CellRows(); ++row) {
    int length = 1 + row % 13;
    for (int x = 0; x < size.width; ++x) {
      int run = x / (length + 1);
      bool split = x % (length + 1) == length;
      auto level = static_cast<uint8_t>((run * 40 + row * 7 + shade) % 256);
      Rgb colour{level, static_cast<uint8_t>(255 - level), static_cast<uint8_t>(shade)};
      picture[static_cast<std::size_t>(2 * row * size.width + x)] = colour;
      picture[static_cast<std::size_t>((2 * row + 1) * size.width + x)] =
          split ? Rgb{static_cast<uint8_t>(255 - level), 0, 9} : colour;
    }
  }
  return picture;
}

// Frame after frame on one terminal, as the terminal host draws a picture: a screen of black
// while it is drawn, the picture, its recolour, another colour alone, noise; each must show
// exactly its colours, whether blanks are spaces or erased.
TEST(TerminalCanvasTest, CellsOfOneColourShowTheirColourAsSpacesOrErased) {
  const TerminalSize terminals[] = {{80, 25}, {80, 50}, {200, 60}};  // 80 x 50: the full width
  for (BlankCells blanks : {BlankCells::Spaces, BlankCells::Erased}) {
    for (ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Palette256}) {
      for (TerminalSize terminal : terminals) {
        SCOPED_TRACE(testing::Message() << (blanks == BlankCells::Erased ? "erased" : "spaces")
                                        << ", depth " << static_cast<int>(depth) << ", "
                                        << terminal.columns << " x " << terminal.rows);
        PictureSize size = FitPicture(terminal);
        auto cells = static_cast<std::size_t>(size.width * size.height);
        const std::vector<Rgb> frames[] = {
            std::vector<Rgb>(cells, Rgb{0, 0, 0}),
            Runs(size, 0),
            Runs(size, 1),
            std::vector<Rgb>(cells, Rgb{0, 0, 0}),
            std::vector<Rgb>(cells, Rgb{200, 100, 50}),
            Noise(size, 9),
        };
        TerminalCanvas canvas(depth, blanks);
        CellTerminal shown(terminal, blanks);
        std::string out;
        canvas.Clear(out);
        int frame = 0;
        for (const std::vector<Rgb>& picture : frames) {
          canvas.DrawPicture(picture, size, terminal, out);
          shown.Replay(out);
          out.clear();
          EXPECT_EQ(CellsUnlikeThePicture(shown, terminal, CodesOf(depth, picture, size), size), 0)
              << "frame " << frame;
          for (int row = 1; row <= size.CellRows(); ++row) {
            EXPECT_TRUE(IsBlock(shown.At(size.width, row).glyph)) << "frame " << frame;
          }
          ++frame;
        }
        EXPECT_EQ(shown.Erases() > 0, blanks == BlankCells::Erased);
      }
    }
  }
}

// `codes` of a picture of `size` in `frame`, `black` around them.
std::vector<uint32_t> FramedCodes(const std::vector<uint32_t>& codes, PictureSize size,
                                  const PictureFrame& frame, uint32_t black) {
  std::vector<uint32_t> framed;
  for (int y = 0; y < frame.space.height; ++y) {
    for (int x = 0; x < frame.space.width; ++x) {
      bool inside = x >= frame.left && x < frame.left + size.width && y >= frame.top &&
                    y < frame.top + size.height;
      framed.push_back(
          inside ? codes[static_cast<std::size_t>((y - frame.top) * size.width + x - frame.left)]
                 : black);
    }
  }
  return framed;
}

// A picture in a frame, as the terminal host centres it: every cell of the frame shows the
// picture's half-block pixels where it covers them and black around them (at an odd top a
// cell is half of each), the rows below the frame stay the terminal's own, and a frame of
// black costs an erase a row, or spaces where the terminal does not erase in the colour.
TEST(TerminalCanvasTest, AFramedPictureShowsInItsFrameWithBlackAround) {
  const struct {
    TerminalSize terminal;
    PictureSize picture;
    PictureFrame frame;
  } cases[] = {
      {{80, 25}, {61, 46}, {{80, 46}, 9, 0}},
      {{80, 25}, {57, 45}, {{80, 46}, 11, 1}},
      {{80, 60}, {80, 60}, {{80, 116}, 0, 28}},
      {{200, 60}, {61, 41}, {{200, 116}, 70, 37}},
  };
  for (BlankCells blanks : {BlankCells::Spaces, BlankCells::Erased}) {
    for (ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Palette256}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (blanks == BlankCells::Erased ? "erased" : "spaces") << ", depth "
                     << static_cast<int>(depth) << ", " << c.picture.width << " x "
                     << c.picture.height << " at " << c.frame.left << ", " << c.frame.top);
        auto cells = static_cast<std::size_t>(c.picture.width * c.picture.height);
        const std::vector<Rgb> frames[] = {
            std::vector<Rgb>(cells, Rgb{0, 0, 0}),
            Runs(c.picture, 3),
            Noise(c.picture, 5),
        };
        uint32_t black = CodesOf(depth, {Rgb{0, 0, 0}}, PictureSize{1, 1})[0];
        TerminalCanvas canvas(depth, blanks);
        canvas.SetFrame(c.frame);
        CellTerminal shown(c.terminal, blanks);
        std::string out;
        canvas.Clear(out);
        int frame = 0;
        for (const std::vector<Rgb>& picture : frames) {
          canvas.DrawPicture(picture, c.picture, c.terminal, out);
          shown.Replay(out);
          if (frame == 0 && blanks == BlankCells::Erased) {
            EXPECT_LT(out.size(), 40u * static_cast<std::size_t>(c.frame.space.CellRows()));
          }
          out.clear();
          std::vector<uint32_t> codes =
              FramedCodes(CodesOf(depth, picture, c.picture), c.picture, c.frame, black);
          EXPECT_EQ(CellsUnlikeThePicture(shown, c.terminal, codes, c.frame.space), 0)
              << "frame " << frame;
          ++frame;
        }
        // The prompt comes back below the frame.
        canvas.Leave(out);
        EXPECT_NE(out.find("\x1b[" + std::to_string(c.frame.space.CellRows()) + ";1H\r\n"),
                  std::string::npos);
      }
    }
  }
}

TEST(TerminalCanvasTest, AScreenOfOneColourIsErasedRowByRowOrWrittenAsSpaces) {
  const TerminalSize terminal{200, 60};
  PictureSize size = FitPicture(terminal);
  std::vector<Rgb> black(static_cast<std::size_t>(size.width * size.height), Rgb{0, 0, 0});
  for (BlankCells blanks : {BlankCells::Erased, BlankCells::Spaces}) {
    TerminalCanvas canvas(ColourDepth::TrueColour, blanks);
    std::string out;
    canvas.DrawPicture(black, size, terminal, out);
    // Each row a run of blanks and its last cell a half block.
    EXPECT_EQ(Count(out, HalfBlock), static_cast<std::size_t>(size.CellRows()));
    if (blanks == BlankCells::Erased) {
      EXPECT_EQ(Count(out, "X"), static_cast<std::size_t>(size.CellRows()));
      EXPECT_LT(out.size(), 30u * static_cast<std::size_t>(size.CellRows())) << out;
    } else {
      EXPECT_EQ(out.find('X'), std::string::npos);
      EXPECT_EQ(Count(out, " "), static_cast<std::size_t>((size.width - 1) * size.CellRows()));
    }
  }
}

TEST(TerminalCanvasTest, WritesOnlyTheCellsThatChanged) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  TerminalCanvas canvas(ColourDepth::TrueColour);
  auto picture = Noise(size, 2);
  std::string first;
  canvas.DrawPicture(picture, size, terminal, first);
  std::string again;
  canvas.DrawPicture(picture, size, terminal, again);
  EXPECT_EQ(again, "");
  // The bottom half of the cell in column 6, row 3.
  picture[static_cast<std::size_t>(5 * size.width + 5)] = Rgb{1, 2, 3};
  std::string changed;
  canvas.DrawPicture(picture, size, terminal, changed);
  EXPECT_EQ(Count(changed, HalfBlock), 1u);
  // Pixel row 5, counted from 0, is the lower half of cell row 2; the terminal counts from 1,
  // which makes it row 3 and column 6.
  EXPECT_NE(changed.find("\x1b[3;6H"), std::string::npos) << changed;
  // A lower pixel is painted by the background, hence 48 and not 38.
  EXPECT_NE(changed.find("48;2;1;2;3"), std::string::npos) << changed;
}

// A dither's pattern swaps two colours from cell to cell: the lower half block and the full
// block show them without a colour code each.
TEST(TerminalCanvasTest, DitheredCellsOfTwoColoursNeedNoCodeFromCellToCell) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  const Rgb red = PaletteColourRgb(196);
  const Rgb blue = PaletteColourRgb(21);
  std::vector<Rgb> picture(static_cast<std::size_t>(size.width * size.height));
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Red over blue, blue over red, red alone, by turns; blue alone at every fifth cell.
      int kind = x % 5 == 4 ? 3 : x % 3;
      bool top = y % 2 == 0;
      Rgb colour = kind == 0   ? (top ? red : blue)
                   : kind == 1 ? (top ? blue : red)
                   : kind == 2 ? red
                               : blue;
      picture[static_cast<std::size_t>(y * size.width + x)] = colour;
    }
  }
  TerminalCanvas canvas(ColourDepth::Palette256, BlankCells::Erased);
  std::string out;
  canvas.DrawPicture(picture, size, terminal, out);
  CellTerminal shown(terminal);
  shown.Replay(out);
  EXPECT_EQ(
      CellsUnlikeThePicture(shown, terminal, CodesOf(ColourDepth::Palette256, picture, size), size),
      0);
  EXPECT_GT(Count(out, LowerHalfBlock), 0u);
  EXPECT_GT(Count(out, FullBlock), 0u);
  // The colours are set once, at the top left.
  EXPECT_EQ(ColourSettings(out).size(), 2u) << out.substr(0, 200);
}

TEST(TerminalCanvasTest, ColourCodesAreNotRepeated) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  std::vector<Rgb> picture(static_cast<std::size_t>(size.width * size.height), Rgb{10, 20, 30});
  // Blackens only the first pixel row, the upper half of the first row of cells.
  for (int x = 0; x < size.width; ++x) picture[static_cast<std::size_t>(x)] = Rgb{0, 0, 0};
  TerminalCanvas canvas(ColourDepth::TrueColour);
  std::string out;
  canvas.DrawPicture(picture, size, terminal, out);
  // The first row: black over the picture's colour; then the colour over itself.
  EXPECT_EQ(Count(out, "38;2;0;0;0"), 1u);
  // From the second row on the foreground changes once and the background stays as it was, so each
  // code is due a single time in the whole picture.
  EXPECT_EQ(Count(out, "38;2;10;20;30"), 1u);
  EXPECT_EQ(Count(out, "48;2;10;20;30"), 1u);
  EXPECT_EQ(Count(out, "\x1b[2;1H"), 1u);
  // Rows continue by a cursor move; no cell is positioned one by one.
  EXPECT_EQ(Count(out, "H"), static_cast<std::size_t>(size.CellRows()));
}

TEST(TerminalCanvasTest, TextScreenIsPlacedAtTheTopLeftAndDrawnOnlyWhenItChanges) {
  TextScreen text{};
  text.cells.fill(' ');
  std::string_view title = "RANDOM LANDSCAPE GENERATOR";
  // Cells are stored row by row from 0, while the terminal counts from 1: this is row 10, column
  // 27, behind 26 blanks.
  std::copy(title.begin(), title.end(), text.cells.begin() + 9 * TextColumns + 26);
  text.cells[24 * TextColumns] = '\x1b';  // a control character must not reach the terminal
  text.cursor_column = 1;
  text.cursor_row = 25;
  TerminalCanvas canvas(ColourDepth::TrueColour);
  std::string out;
  canvas.DrawText(text, out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[10;1H" + std::string(26, ' ') + std::string(title)), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;1H?"), std::string::npos);
  // The cursor is placed and shown last, because writing the cells moves it.
  EXPECT_TRUE(out.ends_with("\x1b[25;1H\x1b[?25h")) << out;
  std::string again;
  canvas.DrawText(text, again);
  EXPECT_EQ(again, "");
}

TEST(TerminalCanvasTest, TextScreenFromItsSecondRowFitsTwentyFourRows) {
  TextScreen text{};
  text.cells.fill(' ');
  std::string_view title = "RANDOM LANDSCAPE GENERATOR";
  std::string_view prompt = "Hit any key to continue";
  std::copy(title.begin(), title.end(), text.cells.begin() + 9 * TextColumns + 26);
  std::copy(prompt.begin(), prompt.end(), text.cells.begin() + 24 * TextColumns + 27);
  text.cursor_column = 1;
  text.cursor_row = 25;
  TerminalCanvas canvas(ColourDepth::TrueColour);
  std::string out;
  // Starting from text row 2 moves everything up by one: text row 10 lands on terminal row 9, and
  // the prompt and cursor in row 25 land on row 24.
  canvas.DrawText(text, out, 2);
  EXPECT_NE(out.find("\x1b[9;1H" + std::string(26, ' ') + std::string(title)), std::string::npos);
  EXPECT_NE(out.find("\x1b[24;1H" + std::string(27, ' ') + std::string(prompt)), std::string::npos);
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos) << "a 25th row on a terminal of 24";
  EXPECT_TRUE(out.ends_with("\x1b[24;1H\x1b[?25h")) << out;
  std::string all_rows;
  // The text is the same as before, so comparing the cells alone would draw nothing; the first row
  // must be part of what the canvas remembers.
  canvas.DrawText(text, all_rows);  // the terminal grew: drawn again from the first row
  EXPECT_NE(all_rows.find("\x1b[25;1H" + std::string(27, ' ') + std::string(prompt)),
            std::string::npos);
}

TEST(TerminalCanvasTest, TooSmallMessageTakesNoRowTheTerminalHasNot) {
  struct Case {
    TerminalSize terminal;
    bool second_line;
  };
  const Case cases[] = {{{60, 20}, true}, {{60, 2}, true}, {{60, 1}, false}};
  for (const Case& c : cases) {
    // A canvas of its own for each case, so nothing drawn for one size can hide output for the
    // next.
    TerminalCanvas canvas(ColourDepth::TrueColour);
    std::string out;
    canvas.DrawTooSmall(c.terminal, out);
    SCOPED_TRACE(std::to_string(c.terminal.rows) + " rows");
    EXPECT_NE(out.find("landscape needs 80 x 24, this terminal is 60 x " +
                       std::to_string(c.terminal.rows)),
              std::string::npos);
    // Moving to a row below the last would scroll the first line away.
    EXPECT_EQ(out.find("\x1b[2;1H") != std::string::npos, c.second_line) << out;
    // With a single row the hint is dropped altogether, not squeezed onto the first line.
    EXPECT_EQ(out.find("a key still starts the pictures") != std::string::npos, c.second_line);
  }
}

// The bytes without their OSC strings (palette entries set and put back), which the cell
// model leaves to the palette tests.
std::string WithoutOsc(const std::string& bytes) {
  std::string kept;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.compare(at, 2, "\x1b]") != 0) {
      kept += bytes[at++];
      continue;
    }
    // The Linux console's ESC ] P n RRGGBB and ESC ] R have no terminator.
    if (bytes.compare(at, 3, "\x1b]P") == 0) {
      at += 10;
    } else if (bytes.compare(at, 3, "\x1b]R") == 0) {
      at += 3;
    } else {
      std::size_t st = bytes.find("\x1b\\", at);
      at = st == std::string::npos ? bytes.size() : st + 2;
    }
  }
  return kept;
}

// Once the entries are put back, the cells of a picture shown through the palette would take
// the terminal's own colours of them: the picture is drawn again first, in fixed colours,
// dithered to 256 colours or 16 on the Linux console, or in 24-bit colour where the terminal
// has it.
TEST(TerminalCanvasTest, APictureOfThePaletteStaysInFixedColoursOnTheWayOut) {
  struct Case {
    ColourDepth depth;
    ColourDepth fixed;
    const char* restore;
  } cases[] = {
      {ColourDepth::LoadedPalette, ColourDepth::Palette256, "\x1b]104;"},
      {ColourDepth::LoadedPalette, ColourDepth::TrueColour, "\x1b]104;"},
      {ColourDepth::ConsolePalette, ColourDepth::Palette16, "\x1b]R"},
  };
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  std::vector<uint8_t> picture(static_cast<std::size_t>(size.width * size.height));
  for (std::size_t i = 0; i < picture.size(); ++i) {
    picture[i] = static_cast<uint8_t>((i / 7 + i % 5) % 60);
  }
  std::array<Rgb, NumDacEntries> dac{};
  for (int i = 0; i < NumDacEntries; ++i) {
    dac[static_cast<std::size_t>(i)] =
        Rgb{static_cast<uint8_t>(i * 4), static_cast<uint8_t>(40 + i), static_cast<uint8_t>(i * 3)};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fixed));
    TerminalCanvas canvas(c.depth, BlankCells::Erased, FixedColours{c.fixed, {}});
    CellTerminal shown(terminal);
    std::string out;
    canvas.DrawIndexedPicture(picture, dac, size, terminal, out);
    shown.Replay(WithoutOsc(out));
    std::string leave;
    canvas.Leave(leave);
    std::size_t restore = leave.find(c.restore);
    ASSERT_NE(restore, std::string::npos) << "the entries are put back";
    EXPECT_EQ(leave.find("\u2580", restore), std::string::npos) << "no cell after that";
    shown.Replay(WithoutOsc(leave.substr(0, restore)));
    PaletteDither dither(c.fixed == ColourDepth::Palette16 ? 16 : 256);
    std::vector<uint32_t> codes;
    for (std::size_t i = 0; i < picture.size(); ++i) {
      Rgb colour = dac[picture[i]];
      codes.push_back(
          c.fixed == ColourDepth::TrueColour
              ? static_cast<uint32_t>(colour.red << 16 | colour.green << 8 | colour.blue)
              : dither.Number(colour, static_cast<int>(i) % size.width,
                              static_cast<int>(i) / size.width));
    }
    EXPECT_EQ(CellsUnlikeThePicture(shown, terminal, codes, size), 0);
  }
}

TEST(TerminalCanvasTest, LeavingPutsThePromptBelowThePicture) {
  const TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  TerminalCanvas canvas(ColourDepth::TrueColour);
  std::string out;
  canvas.DrawPicture(Noise(size, 4), size, terminal, out);
  std::string leave;
  canvas.Leave(leave);
  // The 46 pixel rows fill 23 rows of cells, so the cursor goes to row 23 and the line break
  // carries it below the picture. Colours are reset first so that the prompt does not inherit
  // them. The exact match also shows that a 24-bit canvas sends no palette reset.
  EXPECT_EQ(leave, "\x1b[0m\x1b[23;1H\r\n\x1b[?25h");
}

}  // namespace
