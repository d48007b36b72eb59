#include "hosts/terminal/detail/sixel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hosts/terminal/detail/cielab.h"

namespace {

// A sixel image as a terminal paints it: each pixel's register, the registers' colours in
// percent, and the size the raster attributes announce.
struct DecodedSixel {
  // Both stay 0 until the raster attributes are read, so anything painted before them counts as
  // outside.
  int width = 0;
  int height = 0;
  // -1 tells a missing announcement from an announced size of 0.
  int announced_width = -1;
  int announced_height = -1;
  // Keyed by register; holds only the registers that the text defines.
  std::map<int, std::array<int, 3>> percent;
  std::vector<int> pixels;  // width * height, -1 where nothing was painted
  // Empty as long as nothing went wrong. A pixel outside is noted here without stopping the
  // decoder, while malformed text ends it at once.
  std::string error;
};

// Leaves the position on the first byte that is no digit, so the caller steps over separators
// itself. Without a digit the result is 0.
int ReadNumber(const std::string& text, std::size_t& at) {
  int value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9')
    value = value * 10 + (text[at++] - '0');
  return value;
}

// Paints the set bits of one sixel; a bit outside the announced size is an error, since
// the image would spill over what the terminal set aside for it.
void Paint(DecodedSixel& image, int x, int band, int bits, int colour) {
  for (int row = 0; row < 6; ++row) {
    // The lowest bit is the top row: in band 2, bit 3 is row 15. Clear bits leave the pixel alone,
    // so several colours can be laid over one band.
    if ((bits & (1 << row)) == 0) continue;
    int y = band * 6 + row;
    // This also keeps the index below within the pixels, which hold exactly width times height
    // entries.
    if (x >= image.width || y >= image.height) {
      image.error = "a pixel outside the announced size";
      return;
    }
    image.pixels[static_cast<std::size_t>(y * image.width + x)] = colour;
  }
}

// A small sixel decoder: DCS P1;P2;P3 q, raster attributes, colour definitions (RGB only),
// colour choice, repeats, carriage return and next band; ST ends it.
DecodedSixel Decode(const std::string& text) {
  DecodedSixel image;
  std::size_t at = 0;
  // The comma sets the error first and then yields the image as the value returned.
  if (text.rfind("\x1bP", 0) != 0) return image.error = "no DCS", image;
  // The parameters between the introducer and the q are skipped unread.
  at = 2;
  while (at < text.size() && text[at] != 'q') ++at;
  ++at;
  int x = 0;
  int band = 0;
  int colour = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '\x1b') {
      // The terminator must be the last two bytes, so an Esc anywhere else is reported.
      if (text.substr(at) != "\x1b\\") image.error = "bytes after the end";
      break;
    }
    if (c == '"') {
      // The first two numbers are the pixel aspect ratio and are dropped. Each step forward passes
      // the quote or a semicolon.
      ++at;
      ReadNumber(text, at);
      ++at;
      ReadNumber(text, at);
      ++at;
      image.announced_width = ReadNumber(text, at);
      ++at;
      image.announced_height = ReadNumber(text, at);
      image.width = image.announced_width;
      image.height = image.announced_height;
      // The pixels can be laid out only now that the size is known, hence the attributes have to
      // come before the first sixel.
      image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
    } else if (c == '#') {
      ++at;
      // A number alone chooses a register; with components after it the register is defined and
      // chosen too.
      colour = ReadNumber(text, at);
      if (at < text.size() && text[at] == ';') {
        ++at;
        // 2 stands for RGB in percent; the other colour space of the format is not decoded.
        if (ReadNumber(text, at) != 2) return image.error = "not RGB", image;
        std::array<int, 3> components{};
        for (int& component : components) {
          ++at;
          component = ReadNumber(text, at);
        }
        image.percent[colour] = components;
      }
    } else if (c == '!') {
      ++at;
      // After the count comes one sixel to repeat: !12~ paints 12 columns with all six bits set.
      int count = ReadNumber(text, at);
      int bits = text[at++] - '?';
      for (int i = 0; i < count; ++i, ++x) Paint(image, x, band, bits, colour);
    } else if (c == '$') {
      // Back to the left edge of the same band, where another colour can be added.
      x = 0;
      ++at;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++at;
    } else if (c >= '?' && c <= '~') {
      // Sixels run from ? to ~, codes 63 to 126, so taking off ? leaves the six bits, 0 to 63.
      Paint(image, x++, band, c - '?', colour);
      ++at;
    } else {
      return image.error = std::string("unexpected byte ") + std::to_string(c), image;
    }
  }
  return image;
}

class SixelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pixels_.assign(ScreenWidth * ScreenHeight, 0);
    for (std::size_t index = 0; index < dac_.size(); ++index) {
      auto value = static_cast<uint8_t>(index % 64);
      dac_[index] = DacColor{value, static_cast<uint8_t>(63 - value),
                             static_cast<uint8_t>(index / 64 * 16 + value / 4)};
    }
  }
  // A picture of horizontal bands and random speckles over `used` indices.
  void FillRandom(int used, unsigned seed) {
    std::mt19937 engine(seed);
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      pixels_[i] = (engine() % 4 == 0)
                       ? static_cast<uint8_t>(engine() % static_cast<unsigned>(used))
                       : static_cast<uint8_t>((i / ScreenWidth / 7) % static_cast<unsigned>(used));
    }
  }
  // Each pixel of the screen the index of the tenth of it that `of_tenth` says.
  void FillTenths(const std::array<uint8_t, 10>& of_tenth) {
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = of_tenth[i % 10];
  }
  std::vector<SixelColour> Colours(ImageArea area) const {
    return CountSixelColours(ScaledScreen(pixels_.data(), dac_, area), dac_);
  }
  std::vector<uint8_t> pixels_;
  std::array<DacColor, NumDacEntries> dac_{};
};

constexpr ImageArea WholeScreen{ScreenWidth, ScreenHeight};
constexpr int AllRegisters = 0xFFFF;

std::array<int, 3> PercentOf(Rgb colour) {
  return {SixelPercent(colour.red), SixelPercent(colour.green), SixelPercent(colour.blue)};
}

Rgb RgbOfPercent(const std::array<int, 3>& percent) {
  auto component = [](int value) { return static_cast<uint8_t>((value * 255 + 50) / 100); };
  return Rgb{component(percent[0]), component(percent[1]), component(percent[2])};
}

Rgb RgbOfPixel(uint32_t argb) {
  return Rgb{static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
             static_cast<uint8_t>(argb)};
}

// Every pixel of the image is the scaled screen's, its own colours exact and the mixes of
// sharp scaling within the just noticeable difference (CIE76 2.3) of it, after the clear
// margins, which no sixel sets, at each size: the screen's own, whole multiples, shrunk,
// scaled sharply, a single pixel.
TEST_F(SixelTest, DecodesToTheScaledScreenAfterItsMarginsAtEachSize) {
  struct Case {
    ImageArea area;
    int used;
  };
  const Case cases[] = {
      {{ScreenWidth, ScreenHeight}, 256},
      {{2 * ScreenWidth, 2 * ScreenHeight, 5, 11}, 40},
      {{300, 225, 7, 0}, 256},  // shrunk
      {{1000, 750, 3, 4}, 7},   // sharp
      {{803, 602, 0, 5}, 3},    // sharp, and a last band of one row
      {{1, 1}, 1},
  };
  for (const Case& c : cases) {
    const ImageArea& area = c.area;
    SCOPED_TRACE(testing::Message() << area.width << " x " << area.height << " after " << area.left
                                    << " x " << area.top);
    FillRandom(c.used, static_cast<unsigned>(area.width));
    ScaledScreen screen(pixels_.data(), dac_, area);
    DecodedSixel image =
        Decode(EncodeSixel(screen, SixelRegisters(CountSixelColours(screen, dac_), AllRegisters)));
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.announced_width, area.left + area.width);
    EXPECT_EQ(image.announced_height, area.top + area.height);
    std::vector<uint32_t> scaled(static_cast<std::size_t>(area.width) * area.height);
    screen.Rows(0, area.height, scaled.data());
    std::set<int> own;
    for (const Rgb& colour : DacToRgb(dac_)) {
      auto percent = PercentOf(colour);
      own.insert((percent[0] * 101 + percent[1]) * 101 + percent[2]);
    }
    int wrong = 0;
    int mixes = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        int reg = image.pixels[static_cast<std::size_t>(y * image.width + x)];
        if (x < area.left || y < area.top) {
          wrong += reg != -1;
          continue;
        }
        Rgb wanted = RgbOfPixel(
            scaled[static_cast<std::size_t>((y - area.top) * area.width + x - area.left)]);
        if (reg < 0) {
          ++wrong;
          continue;
        }
        std::array<int, 3> shown = image.percent.at(reg);
        std::array<int, 3> percent = PercentOf(wanted);
        if (own.count((percent[0] * 101 + percent[1]) * 101 + percent[2]) > 0) {
          wrong += shown != percent;
          continue;
        }
        ++mixes;
        wrong += ColourDifference(ToLab(RgbOfPercent(shown)), ToLab(wanted)) > 2.3F + 0.5F;
      }
    }
    EXPECT_EQ(wrong, 0);
    // Only sharp scaling mixes colours.
    EXPECT_EQ(mixes > 0, screen.Blends() && c.used > 1);
  }
}

TEST_F(SixelTest, PercentIsTheNearestOfTheComponent) {
  // The value is component times 100 over 255, rounded: 1 gives 0.39 and so 0, 2 gives 0.78 and so
  // 1, and 254 gives 99.6 and so 100.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {128, 50}, {254, 100}, {255, 100}};
  for (auto [component, percent] : cases) {
    EXPECT_EQ(SixelPercent(static_cast<uint8_t>(component)), percent) << component;
  }
}

TEST_F(SixelTest, FewerRegistersLeaveTheLeastUsedColoursToTheClosestKeptOnes) {
  // Four colours in three registers: the three most used keep theirs; black, the least used,
  // shares the register of the near black, not of red or blue.
  const Rgb black{0, 0, 0};
  const Rgb near_black{4, 4, 4};
  const Rgb red{255, 0, 0};
  const Rgb blue{0, 0, 255};
  SixelRegisters registers(
      {{black, 10, true}, {near_black, 50, true}, {red, 20, true}, {blue, 20, true}}, 3);
  ASSERT_EQ(registers.Colours().size(), 3U);
  EXPECT_EQ(registers.Of(black), registers.Of(near_black));
  EXPECT_EQ(registers.Colours()[static_cast<std::size_t>(registers.Of(black))], near_black);
  EXPECT_EQ(registers.Colours()[static_cast<std::size_t>(registers.Of(red))], red);
  EXPECT_EQ(registers.Colours()[static_cast<std::size_t>(registers.Of(blue))], blue);
}

TEST_F(SixelTest, SixteenRegistersShowAPictureOfManyColoursInTheirNearest) {
  FillRandom(256, 5);
  ScaledScreen screen(pixels_.data(), dac_, WholeScreen);
  SixelRegisters registers(CountSixelColours(screen, dac_), 16);
  EXPECT_EQ(registers.Colours().size(), 16U);
  DecodedSixel image = Decode(EncodeSixel(screen, registers));
  ASSERT_EQ(image.error, "");
  EXPECT_LE(image.percent.size(), 16U);
  // Every pixel shows the register of its colour.
  std::array<Rgb, NumDacEntries> colours = DacToRgb(dac_);
  for (std::size_t i = 0; i < pixels_.size(); i += 997) {
    EXPECT_EQ(image.pixels[i], registers.Of(colours[pixels_[i]]));
  }
}

TEST_F(SixelTest, UnusedIndicesTakeNoRegisterAndUsedOnesKeepTheirOwn) {
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = (i % 3 == 0) ? 200 : 17;
  std::vector<SixelColour> colours = Colours(WholeScreen);
  ASSERT_EQ(colours.size(), 2U);
  SixelRegisters registers(colours, NumDacEntries);
  ASSERT_EQ(registers.Colours().size(), 2U);
  std::array<Rgb, NumDacEntries> rgb = DacToRgb(dac_);
  for (uint8_t index : {200, 17}) {
    EXPECT_EQ(registers.Colours()[static_cast<std::size_t>(registers.Of(rgb[index]))], rgb[index]);
  }
}

TEST_F(SixelTest, TheDacLevelsAreSixtyFourPercentages) {
  // So entries alike in percentages are alike in the DAC: sharing a register loses nothing.
  std::set<int> percents;
  for (uint8_t level = 0; level < 64; ++level) percents.insert(SixelPercent(WidenComponent(level)));
  EXPECT_EQ(percents.size(), 64U);
}

// Entries of one colour share a register: the image shows every pixel as before, from one
// register per colour, each defined once.
TEST_F(SixelTest, EntriesOfOneColourShareARegister) {
  struct Case {
    const char* name;
    int entries;
    int colours;  // entry i has the colour of entry i % colours
  };
  const Case cases[] = {{"128 entries of 63 colours", 128, 63},
                        {"256 entries of 1 colour", 256, 1},
                        {"40 entries of 40 colours", 40, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int index = 0; index < NumDacEntries; ++index) {
      int colour = index % c.colours;
      dac_[static_cast<std::size_t>(index)] =
          DacColor{static_cast<uint8_t>(colour), static_cast<uint8_t>(63 - colour),
                   static_cast<uint8_t>(colour * 5 % 64)};
    }
    FillRandom(c.entries, 11);
    std::string encoded = EncodeSixelPicture(pixels_.data(), dac_, WholeScreen, NumDacEntries);
    DecodedSixel image = Decode(encoded);
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(static_cast<int>(image.percent.size()), c.colours);
    std::set<std::array<int, 3>> definitions;
    for (const auto& [reg, percent] : image.percent) definitions.insert(percent);
    EXPECT_EQ(definitions.size(), image.percent.size()) << "no colour defined twice";
    std::array<Rgb, NumDacEntries> colours = DacToRgb(dac_);
    int wrong = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      if (image.pixels[i] < 0 ||
          image.percent.at(image.pixels[i]) != PercentOf(colours[pixels_[i]])) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(SixelTest, ColoursOfTheSamePercentagesShareARegister) {
  dac_[3] = DacColor{0, 0, 0};
  dac_[4] = DacColor{0, 0, 0};
  dac_[5] = DacColor{1, 1, 1};  // 2 %
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<uint8_t>(3 + i % 3);
  std::vector<SixelColour> colours = Colours(WholeScreen);
  ASSERT_EQ(colours.size(), 2U);
  SixelRegisters registers(colours, NumDacEntries);
  EXPECT_EQ(registers.Colours().size(), 2U);
  // Of RGB colours too: 1 of 255 is 0 %, 2 is 1 %.
  SixelRegisters rgb({{Rgb{0, 0, 0}, 1, true}, {Rgb{1, 1, 1}, 1, true}, {Rgb{2, 2, 2}, 1, true}},
                     NumDacEntries);
  EXPECT_EQ(rgb.Of(Rgb{0, 0, 0}), rgb.Of(Rgb{1, 1, 1}));
  EXPECT_NE(rgb.Of(Rgb{0, 0, 0}), rgb.Of(Rgb{2, 2, 2}));
}

TEST_F(SixelTest, FewerRegistersGoToTheColoursOfTheMostPixelsOverAllTheirEntries) {
  // Two registers: entries 0 and 1 of one colour (20 % of the pixels each) keep theirs
  // against entry 2 (25 %); entry 3 (35 %) keeps its own; entry 2 takes the closest.
  dac_[0] = dac_[1] = DacColor{50, 0, 0};
  dac_[2] = DacColor{0, 0, 50};
  dac_[3] = DacColor{0, 50, 0};
  constexpr uint8_t IndexOfTwentieth[20] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 2, 3, 3, 3, 3, 3, 3, 3};
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = IndexOfTwentieth[i % 20];
  SixelRegisters registers(Colours(WholeScreen), 2);
  ASSERT_EQ(registers.Colours().size(), 2U);
  std::array<Rgb, NumDacEntries> rgb = DacToRgb(dac_);
  auto shown = [&](uint8_t index) {
    return registers.Colours()[static_cast<std::size_t>(registers.Of(rgb[index]))];
  };
  EXPECT_EQ(shown(0), rgb[0]);
  EXPECT_EQ(shown(1), rgb[0]);
  EXPECT_EQ(shown(3), rgb[3]);
  EXPECT_NE(shown(2), rgb[2]);
}

// Scaled sharply, the screen's own colours keep their registers before any mix, however few
// pixels they cover; the mixes take the registers left, those of the most pixels first, and
// a mix that looks like an own colour takes none.
TEST_F(SixelTest, OwnColoursComeBeforeTheMixesOfSharpScaling) {
  // Columns of black and white, a square of red: a single pixel at a scale of 1.5625 may
  // cover no output pixel whole, and show only in mixes.
  dac_[0] = DacColor{0, 0, 0};
  dac_[1] = DacColor{63, 63, 63};
  dac_[2] = DacColor{63, 0, 0};
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<uint8_t>(i / 7 % 2);
  for (int at : {100 * ScreenWidth + 300, 100 * ScreenWidth + 301, 101 * ScreenWidth + 300,
                 101 * ScreenWidth + 301}) {
    pixels_[static_cast<std::size_t>(at)] = 2;
  }
  ImageArea sharp{1000, 750};
  std::vector<SixelColour> colours = Colours(sharp);
  int own = 0;
  int mixes = 0;
  for (const SixelColour& colour : colours) (colour.own ? own : mixes) += 1;
  EXPECT_EQ(own, 3);
  EXPECT_GT(mixes, 3);
  SixelRegisters few(colours, 4);
  ASSERT_EQ(few.Colours().size(), 4U);
  std::array<Rgb, NumDacEntries> rgb = DacToRgb(dac_);
  for (uint8_t index : {0, 1, 2}) {
    EXPECT_EQ(few.Colours()[static_cast<std::size_t>(few.Of(rgb[index]))], rgb[index]);
  }
  // The fourth register: the mix of the most pixels but those that look black or white.
  const SixelColour* most = nullptr;
  for (const SixelColour& colour : colours) {
    Lab lab = ToLab(colour.colour);
    bool looks_own = ColourDifference(lab, ToLab(rgb[0])) < 2.3F ||
                     ColourDifference(lab, ToLab(rgb[1])) < 2.3F ||
                     ColourDifference(lab, ToLab(rgb[2])) < 2.3F;
    auto key = [](Rgb of) {
      std::array<int, 3> percent = PercentOf(of);
      return (percent[0] * 101 + percent[1]) * 101 + percent[2];
    };
    if (!colour.own && !looks_own &&
        (most == nullptr || colour.pixels > most->pixels ||
         (colour.pixels == most->pixels && key(colour.colour) < key(most->colour)))) {
      most = &colour;
    }
  }
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(few.Colours()[3], most->colour);
  // With registers to spare, the mixes that look like black or white still take none.
  SixelRegisters plenty(colours, AllRegisters);
  for (const SixelColour& colour : colours) {
    Rgb shown = plenty.Colours()[static_cast<std::size_t>(plenty.Of(colour.colour))];
    EXPECT_LE(ColourDifference(ToLab(shown), ToLab(colour.colour)), 2.3F);
    if (!colour.own && shown == colour.colour) {
      EXPECT_GE(ColourDifference(ToLab(colour.colour), ToLab(rgb[0])), 2.3F);
      EXPECT_GE(ColourDifference(ToLab(colour.colour), ToLab(rgb[1])), 2.3F);
    }
  }
  EXPECT_LT(plenty.Colours().size(), colours.size());
}

}  // namespace
