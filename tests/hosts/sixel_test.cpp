#include "hosts/terminal/detail/sixel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hosts/terminal/detail/terminal_screen.h"

namespace {

// A sixel image as a terminal paints it: each pixel's register, the registers' colours in
// percent, and the size the raster attributes announce.
struct DecodedSixel {
  int width = 0;
  int height = 0;
  int announced_width = -1;
  int announced_height = -1;
  std::map<int, std::array<int, 3>> percent;
  std::vector<int> pixels;  // width * height, -1 where nothing was painted
  std::string error;
};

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
    if ((bits & (1 << row)) == 0) continue;
    int y = band * 6 + row;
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
  if (text.rfind("\x1bP", 0) != 0) return image.error = "no DCS", image;
  at = 2;
  while (at < text.size() && text[at] != 'q') ++at;
  ++at;
  int x = 0;
  int band = 0;
  int colour = 0;
  while (at < text.size()) {
    char c = text[at];
    if (c == '\x1b') {
      if (text.substr(at) != "\x1b\\") image.error = "bytes after the end";
      break;
    }
    if (c == '"') {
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
      image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
    } else if (c == '#') {
      ++at;
      colour = ReadNumber(text, at);
      if (at < text.size() && text[at] == ';') {
        ++at;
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
      int count = ReadNumber(text, at);
      int bits = text[at++] - '?';
      for (int i = 0; i < count; ++i, ++x) Paint(image, x, band, bits, colour);
    } else if (c == '$') {
      x = 0;
      ++at;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++at;
    } else if (c >= '?' && c <= '~') {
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
    for (std::size_t index = 0; index < colours_.size(); ++index) {
      auto value = static_cast<uint8_t>(index);
      colours_[index] =
          Rgb{value, static_cast<uint8_t>(255 - value), static_cast<uint8_t>(value / 2)};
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
  std::vector<uint8_t> pixels_;
  std::array<Rgb, NumDacEntries> colours_{};
};

TEST_F(SixelTest, DecodesToThePictureAndItsColoursAtEachSizeAndScale) {
  struct Case {
    SixelArea area;
    int used;
  };
  const Case cases[] = {
      {{1, ScreenWidth, ScreenHeight}, 256},
      {{2, 2 * ScreenWidth, 2 * ScreenHeight}, 40},
      {{1, 300, 200}, 256},  // cut to a small terminal
      {{3, 1000, 601}, 7},   // cut, and a last band of one row
      {{1, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "scale " << c.area.scale << ", " << c.area.width << " x " << c.area.height);
    FillRandom(c.used, static_cast<unsigned>(c.area.width));
    int screen_width = (c.area.width + c.area.scale - 1) / c.area.scale;
    int screen_height = (c.area.height + c.area.scale - 1) / c.area.scale;
    SixelRegisters registers =
        AssignSixelRegisters(pixels_.data(), colours_, screen_width, screen_height, 256);
    DecodedSixel image = Decode(EncodeSixel(pixels_.data(), registers, c.area));
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(image.announced_width, c.area.width);
    EXPECT_EQ(image.announced_height, c.area.height);
    int wrong = 0;
    for (int y = 0; y < c.area.height; ++y) {
      for (int x = 0; x < c.area.width; ++x) {
        uint8_t index =
            pixels_[static_cast<std::size_t>(y / c.area.scale * ScreenWidth + x / c.area.scale)];
        int reg = image.pixels[static_cast<std::size_t>(y * c.area.width + x)];
        const Rgb& colour = colours_[index];
        std::array<int, 3> expected = {SixelPercent(colour.red), SixelPercent(colour.green),
                                       SixelPercent(colour.blue)};
        if (reg < 0 || image.percent.at(reg) != expected) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(static_cast<int>(image.percent.size()), c.used);
  }
}

TEST_F(SixelTest, PercentIsTheNearestOfTheComponent) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 1}, {128, 50}, {254, 100}, {255, 100}};
  for (auto [component, percent] : cases) {
    EXPECT_EQ(SixelPercent(static_cast<uint8_t>(component)), percent) << component;
  }
}

TEST_F(SixelTest, FewerRegistersLeaveTheLeastUsedColoursToTheClosestKeptOnes) {
  // Four colours in three registers: the three most used keep theirs; black, the least used,
  // shares the register of the near black, not of red or blue.
  colours_[0] = Rgb{0, 0, 0};
  colours_[1] = Rgb{4, 4, 4};
  colours_[2] = Rgb{255, 0, 0};
  colours_[3] = Rgb{0, 0, 255};
  constexpr uint8_t IndexOfTenth[10] = {1, 1, 1, 1, 1, 2, 2, 3, 3, 0};
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = IndexOfTenth[i % 10];
  SixelRegisters registers =
      AssignSixelRegisters(pixels_.data(), colours_, ScreenWidth, ScreenHeight, 3);
  ASSERT_EQ(registers.colours.size(), 3U);
  EXPECT_EQ(registers.register_of[0], registers.register_of[1]);
  EXPECT_EQ(registers.colours[registers.register_of[0]], (Rgb{4, 4, 4}));
  EXPECT_EQ(registers.colours[registers.register_of[2]], colours_[2]);
  EXPECT_EQ(registers.colours[registers.register_of[3]], colours_[3]);
}

TEST_F(SixelTest, SixteenRegistersShowAPictureOfManyColoursInTheirNearest) {
  FillRandom(256, 5);
  SixelRegisters registers =
      AssignSixelRegisters(pixels_.data(), colours_, ScreenWidth, ScreenHeight, 16);
  EXPECT_EQ(registers.colours.size(), 16U);
  DecodedSixel image =
      Decode(EncodeSixel(pixels_.data(), registers, {1, ScreenWidth, ScreenHeight}));
  ASSERT_EQ(image.error, "");
  EXPECT_LE(image.percent.size(), 16U);
  // Every pixel shows the register of its index.
  for (std::size_t i = 0; i < pixels_.size(); i += 997) {
    EXPECT_EQ(image.pixels[i], registers.register_of[pixels_[i]]);
  }
}

TEST_F(SixelTest, UnusedIndicesTakeNoRegisterAndUsedOnesKeepTheirOwn) {
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = (i % 3 == 0) ? 200 : 17;
  SixelRegisters registers =
      AssignSixelRegisters(pixels_.data(), colours_, ScreenWidth, ScreenHeight, 256);
  ASSERT_EQ(registers.colours.size(), 2U);
  EXPECT_EQ(registers.colours[registers.register_of[200]], colours_[200]);
  EXPECT_EQ(registers.colours[registers.register_of[17]], colours_[17]);
}

TEST_F(SixelTest, TheDacLevelsAreSixtyFourPercentages) {
  // So entries alike in percentages are alike in the DAC: sharing a register loses nothing.
  std::set<int> percents;
  for (uint8_t level = 0; level < 64; ++level) percents.insert(SixelPercent(WidenComponent(level)));
  EXPECT_EQ(percents.size(), 64U);
}

// Entries of one colour share a register: the image shows every pixel as before, from one
// register per colour, each defined once, and fewer bytes than a register per entry would take.
TEST_F(SixelTest, EntriesOfOneColourShareARegister) {
  struct Case {
    const char* name;
    int entries;
    int colours;  // entry i has the colour of entry i % colours
  };
  const Case cases[] = {{"128 entries of 63 colours", 128, 63},
                        {"256 entries of 1 colour", 256, 1},
                        {"40 entries of 40 colours", 40, 40}};
  std::array<DacColor, NumDacEntries> dac{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int index = 0; index < NumDacEntries; ++index) {
      int colour = index % c.colours;
      dac[static_cast<std::size_t>(index)] =
          DacColor{static_cast<uint8_t>(colour), static_cast<uint8_t>(63 - colour),
                   static_cast<uint8_t>(colour * 5 % 64)};
    }
    FillRandom(c.entries, 11);
    const SixelArea area{1, ScreenWidth, ScreenHeight};
    std::string encoded = EncodeSixelPicture(pixels_.data(), dac, area, NumDacEntries);
    DecodedSixel image = Decode(encoded);
    ASSERT_EQ(image.error, "");
    EXPECT_EQ(static_cast<int>(image.percent.size()), c.colours);
    std::set<std::array<int, 3>> definitions;
    for (const auto& [reg, percent] : image.percent) definitions.insert(percent);
    EXPECT_EQ(definitions.size(), image.percent.size()) << "no colour defined twice";
    std::array<Rgb, NumDacEntries> colours = DacToRgb(dac);
    int wrong = 0;
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
      const Rgb& colour = colours[pixels_[i]];
      std::array<int, 3> expected = {SixelPercent(colour.red), SixelPercent(colour.green),
                                     SixelPercent(colour.blue)};
      if (image.pixels[i] < 0 || image.percent.at(image.pixels[i]) != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    // One register per entry, as the entries' own colours.
    SixelRegisters per_entry;
    for (int index = 0; index < c.entries; ++index) {
      per_entry.register_of[static_cast<std::size_t>(index)] = static_cast<uint8_t>(index);
      per_entry.colours.push_back(colours[static_cast<std::size_t>(index)]);
    }
    std::string unshared = EncodeSixel(pixels_.data(), per_entry, area);
    if (c.colours < c.entries) {
      EXPECT_LT(encoded.size(), unshared.size());
    } else {
      EXPECT_EQ(encoded.size(), unshared.size());
    }
  }
}

TEST_F(SixelTest, ColoursOfTheSamePercentagesShareARegister) {
  colours_[3] = Rgb{0, 0, 0};
  colours_[4] = Rgb{1, 1, 1};  // 0 % too
  colours_[5] = Rgb{2, 2, 2};  // 1 %
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<uint8_t>(3 + i % 3);
  SixelRegisters registers =
      AssignSixelRegisters(pixels_.data(), colours_, ScreenWidth, ScreenHeight, 256);
  ASSERT_EQ(registers.colours.size(), 2U);
  EXPECT_EQ(registers.register_of[3], registers.register_of[4]);
  EXPECT_NE(registers.register_of[3], registers.register_of[5]);
}

TEST_F(SixelTest, FewerRegistersGoToTheColoursOfTheMostPixelsOverAllTheirEntries) {
  // Two registers: entries 0 and 1 of one colour (20 % of the pixels each) keep theirs
  // against entry 2 (25 %); entry 3 (35 %) keeps its own; entry 2 takes the closest.
  colours_[0] = colours_[1] = Rgb{200, 0, 0};
  colours_[2] = Rgb{0, 0, 200};
  colours_[3] = Rgb{0, 200, 0};
  constexpr uint8_t IndexOfTwentieth[20] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 2, 3, 3, 3, 3, 3, 3, 3};
  for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = IndexOfTwentieth[i % 20];
  SixelRegisters registers =
      AssignSixelRegisters(pixels_.data(), colours_, ScreenWidth, ScreenHeight, 2);
  ASSERT_EQ(registers.colours.size(), 2U);
  EXPECT_EQ(registers.colours[registers.register_of[0]], colours_[0]);
  EXPECT_EQ(registers.colours[registers.register_of[1]], colours_[0]);
  EXPECT_EQ(registers.colours[registers.register_of[3]], colours_[3]);
  EXPECT_NE(registers.colours[registers.register_of[2]], colours_[2]);
}

}  // namespace
