#include "hosts/terminal/detail/terminal_dither.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "hosts/terminal/detail/terminal_screen.h"

namespace {

// What a 4 x 4 block of pixels of one colour looks like from afar: the average of the colours
// shown, in linear light.
Lab BlockSeen(PaletteDither& dither, Rgb colour) {
  LinearRgb sum{0.0F, 0.0F, 0.0F};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      LinearRgb shown = ToLinear(dither.ColourOf(dither.Number(colour, x, y)));
      sum.red += shown.red / 16;
      sum.green += shown.green / 16;
      sum.blue += shown.blue / 16;
    }
  }
  return LabOfLinear(sum);
}

TEST(PaletteDitherTest, EveryPlaceComesTwiceInEachBlockOfFourByFour) {
  for (int top = 0; top < 8; top += 4) {
    for (int left = 0; left < 8; left += 4) {
      std::array<int, PaletteDither::MixSize> count{};
      for (int y = top; y < top + 4; ++y) {
        for (int x = left; x < left + 4; ++x) ++count[PaletteDither::PlaceAt(x, y)];
      }
      for (int place = 0; place < PaletteDither::MixSize; ++place) {
        EXPECT_EQ(count[place], 2) << "place " << place;
      }
    }
  }
  // The two halves of a cell take places far apart in the mix.
  for (int x = 0; x < 4; ++x) {
    for (int row = 0; row < 4; row += 2) {
      EXPECT_GE(std::abs(PaletteDither::PlaceAt(x, row) - PaletteDither::PlaceAt(x, row + 1)), 2);
    }
  }
}

TEST(PaletteDitherTest, ColoursOfThePaletteComeOutAsTheyAre) {
  PaletteDither palette256(256);
  for (int number = 16; number < 256; ++number) {
    Rgb colour = PaletteColourRgb(number);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        ASSERT_EQ(palette256.Number(colour, x, y), number) << "at " << x << "," << y;
      }
    }
  }
  PaletteDither palette16(16);
  for (int number = 0; number < 16; ++number) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(palette16.Number(PaletteColourRgb(number), x, x / 2), number);
    }
  }
}

// The colours of the pictures' dark skies and grounds, between the palette's colours: the
// mix looks much more like them than the nearest colour does.
TEST(PaletteDitherTest, AMixLooksLikeItsColourFromAfar) {
  const Rgb colours[] = {
      {60, 10, 20},   {45, 15, 60}, {30, 30, 70},    {20, 60, 40},   {90, 80, 20},
      {120, 40, 130}, {5, 5, 5},    {140, 135, 155}, {200, 120, 60}, {70, 70, 72},
  };
  struct Case {
    int colours;
    float bound;
  } cases[] = {{256, 6.0F}, {16, 15.0F}};
  for (const Case& c : cases) {
    PaletteDither dither(c.colours);
    float mixed_sum = 0;
    float nearest_sum = 0;
    for (Rgb colour : colours) {
      Lab wanted = ToLab(colour);
      float mixed = ColourDifference(wanted, BlockSeen(dither, colour));
      uint8_t nearest =
          c.colours == 256 ? NearestPaletteColour(colour) : NearestBasicColour(colour);
      nearest_sum += ColourDifference(wanted, ToLab(PaletteColourRgb(nearest)));
      mixed_sum += mixed;
      EXPECT_LE(mixed, c.bound) << c.colours << " colours: " << int{colour.red} << ","
                                << int{colour.green} << "," << int{colour.blue};
    }
    EXPECT_LT(mixed_sum, nearest_sum / 2) << c.colours << " colours";
  }
}

TEST(PaletteDitherTest, APixelDependsOnItsColourAndPlaceAlone) {
  PaletteDither fresh(256);
  PaletteDither busy(256);
  // Many colours first, so that the busy one's remembered mixes are pushed out and made again.
  for (int i = 0; i < 70000; ++i) {
    busy.Number(
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i * 7)}, i,
        i / 3);
  }
  for (int i = 0; i < 5000; ++i) {
    Rgb colour{static_cast<uint8_t>(i * 13), static_cast<uint8_t>(i * 29),
               static_cast<uint8_t>(i * 71)};
    int x = i % 61;
    int y = i / 61;
    EXPECT_EQ(fresh.Number(colour, x, y), busy.Number(colour, x + 4, y + 8)) << i;
  }
}

TEST(PaletteDitherTest, UsesTheColoursTheTerminalAnswered) {
  PaletteAnswers answers{};
  answers[1] = Rgb{205, 0, 0};  // xterm's own red
  answers[4] = Rgb{0, 0, 238};  // and blue
  answers[16] = Rgb{10, 0, 0};  // a terminal of other colours than the standard cube
  PaletteDither palette16(16, answers);
  PaletteDither palette256(256, answers);
  PaletteDither standard(256);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(palette16.Number(Rgb{205, 0, 0}, x, 1), 1);
    EXPECT_EQ(palette16.Number(Rgb{0, 0, 238}, x, 2), 4);
    EXPECT_EQ(palette256.Number(Rgb{205, 0, 0}, x, 1), 1) << "0-15 as answered";
    EXPECT_EQ(palette256.Number(Rgb{10, 0, 0}, x, 3), 16);
  }
  EXPECT_EQ(palette256.ColourOf(16), (Rgb{10, 0, 0}));
  // Unanswered, 0-15 are left out of 256 colours: their colours differ between terminals.
  std::set<int> numbers;
  for (int i = 0; i < 4096; ++i) {
    numbers.insert(standard.Number(
        Rgb{static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i * 11), static_cast<uint8_t>(i * 3)},
        i, i / 4));
  }
  EXPECT_GE(*numbers.begin(), 16);
  EXPECT_GT(numbers.size(), 100u);
}

}  // namespace
