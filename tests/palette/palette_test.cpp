#include "palette/palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "picture/index_map.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "tests/support.h"

namespace {

// The draws of one call, in their order.
struct Draws {
  int wave1 = 0;        // Random(100)
  int first = 0;        // Random(10)
  int second = 0;       // Random(10)
  int wave3 = 0;        // Random(80)
  int red = 0;          // Random(43)
  int c = 0;            // Random(20)
  int d = 0;            // Random(40)
  int blue = 0;         // Random(16)
  int terrain_dir = 0;  // Random(100)
  int sky_blue = 0;     // Random(40)
  int sky_dir = 0;      // Random(100)

  std::vector<int> Script() const {
    return {wave1, first, second, wave3, red, c, d, blue, terrain_dir, sky_blue, sky_dir};
  }
};

const std::vector<int> DrawSizes = {100, 10, 10, 80, 43, 20, 40, 16, 100, 40, 100};

struct Entry {
  int index, red, green, blue;
};

class PaletteTest : public PlatformTest {
 protected:
  // Runs the generator and returns its trace.
  std::vector<std::string> Generate(const Draws& draws, DacColor sun_color = {}) {
    ScriptRandom(draws.Script());
    return GenerateNow(sun_color);
  }
  std::vector<std::string> GenerateNow(DacColor sun_color = {}) {
    Trace();
    GeneratePalette(sun_color);
    return Trace();
  }

  // Terrain step i (1-127), cloud step i (1-32) and sky step j (1-64) as loaded.
  static DacColor TerrainStep(const Draws& draws, int i) {
    return Dac()[static_cast<std::size_t>(draws.terrain_dir > 50 ? i : 128 - i)];
  }
  static DacColor CloudStep(int i) { return Dac()[static_cast<std::size_t>(191 + i)]; }
  static DacColor SkyStep(const Draws& draws, int j) {
    return Dac()[static_cast<std::size_t>(draws.sky_dir > 50 ? 127 + j : 192 - j)];
  }
};

std::vector<Entry> Writes(const std::vector<std::string>& lines) {
  std::vector<Entry> writes;
  for (const auto& line : lines) {
    Entry e{};
    if (std::sscanf(line.c_str(), "SetDacColor %d %d %d %d", &e.index, &e.red, &e.green, &e.blue) ==
        4) {
      writes.push_back(e);
    }
  }
  return writes;
}

// Levels used below: red_level 40 and green_level 44 as formed, so 20 and 22 for the terrain,
// 10 and 11 for clouds and sky.
Draws Levels(Draws draws) {
  draws.red = 20;
  draws.c = 0;
  draws.d = 20;
  return draws;
}

TEST_F(PaletteTest, DrawsElevenTimesAndLoadsTerrainSunCloudsSkyInOrder) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SeedRandom(seed);
    auto lines = GenerateNow();
    ASSERT_EQ(lines.size(), 11u + 224u);
    int draw_values[11];
    std::size_t line = 0;
    auto expect_draw = [&](int k) {
      int n = -1;
      ASSERT_EQ(std::sscanf(lines[line].c_str(), "Random %d %d", &n, &draw_values[k]), 2)
          << lines[line];
      EXPECT_EQ(n, DrawSizes[static_cast<std::size_t>(k)]);
      ++line;
    };
    for (int k = 0; k < 9; ++k) expect_draw(k);
    bool terrain_ascending = draw_values[8] > 50;
    std::vector<int> expected;
    for (int i = 1; i <= 127; ++i) expected.push_back(terrain_ascending ? i : 128 - i);
    expected.push_back(SunMoonColour);
    std::vector<int> loaded;
    loaded.reserve(NumDacEntries);
    for (int k = 0; k < 128; ++k) loaded.push_back(Writes({lines[line++]}).at(0).index);
    expect_draw(9);
    expect_draw(10);
    bool sky_ascending = draw_values[10] > 50;
    for (int i = 1; i <= 32; ++i) expected.push_back(191 + i);
    for (int j = 1; j <= 64; ++j) expected.push_back(sky_ascending ? 127 + j : 192 - j);
    for (int k = 0; k < 96; ++k) loaded.push_back(Writes({lines[line++]}).at(0).index);
    EXPECT_EQ(loaded, expected) << seed;
    // Never entry 0, 224-254; every other entry once.
    std::set<int> distinct(loaded.begin(), loaded.end());
    EXPECT_EQ(distinct.size(), 224u);
    EXPECT_EQ(*distinct.rbegin(), SunMoonColour);
    EXPECT_EQ(distinct.count(BackgroundColour), 0u);
    EXPECT_EQ(distinct.lower_bound(UnusedBlack), std::prev(distinct.end()));
  }
}

TEST_F(PaletteTest, DirectionsAscendAboveFifty) {
  struct Case {
    int terrain_dir, sky_dir;
    int terrain_step1_entry, sky_step1_entry;
  } cases[] = {{50, 50, 127, 191},
               {51, 51, 1, 128},
               {50, 51, 127, 128},
               {51, 50, 1, 191},
               {0, 99, 127, 128}};
  for (const Case& c : cases) {
    Draws draws;
    draws.terrain_dir = c.terrain_dir;
    draws.sky_dir = c.sky_dir;
    auto writes = Writes(Generate(draws));
    ASSERT_EQ(writes.size(), 224u);
    EXPECT_EQ(writes[0].index, c.terrain_step1_entry);
    EXPECT_EQ(writes[126].index, 128 - c.terrain_step1_entry);
    EXPECT_EQ(writes[127 + 1 + 32].index, c.sky_step1_entry);
    EXPECT_EQ(writes[223].index, 319 - c.sky_step1_entry);
    EXPECT_EQ(writes[128].index, CloudFirst);  // clouds ignore both directions
  }
}

TEST_F(PaletteTest, SunColorGoesIntoEntry255AfterTheTerrain) {
  for (DacColor sun : {DacColor{12, 34, 56}, DacColor{0, 0, 0}, DacColor{63, 63, 0}}) {
    auto writes = Writes(Generate(Draws{}, sun));
    ASSERT_EQ(writes.size(), 224u);
    EXPECT_EQ(writes[127].index, SunMoonColour);
    EXPECT_EQ(Dac()[SunMoonColour], sun);
  }
}

// A wave of 64 becomes 63; green_wave is formed from red_wave as drawn; 65 stays 65, and its
// wrapped divisor 65,535 makes the sky component flat at its level minus one.
TEST_F(PaletteTest, WavesOf64Become63AndWavesAbove64GiveFlatSkies) {
  struct Case {
    int wave1_draw, first, second, wave3_draw;
    bool sky_red_flat, sky_green_flat;
  } cases[] = {
      {44, 3, 3, 0, false, false},   // red_wave 64 -> 63, green_wave 64 -> 63
      {44, 0, 1, 0, true, false},    // green_wave = 64 + 1 = 65, not 63 + 1 -> 63
      {10, 0, 0, 24, false, false},  // blue_wave 64 -> 63
      {10, 0, 0, 25, false, true},   // blue_wave 65 stays 65
      {99, 0, 9, 79, true, true},    // green_wave 128, blue_wave 119
  };
  for (const Case& c : cases) {
    Draws draws = Levels({});
    draws.wave1 = c.wave1_draw;
    draws.first = c.first;
    draws.second = c.second;
    draws.wave3 = c.wave3_draw;
    Generate(draws);
    bool red_flat = true;
    bool green_flat = true;
    for (int j = 1; j <= 64; ++j) {
      red_flat = red_flat && SkyStep(draws, j).red == 10 - 1;
      green_flat = green_flat && SkyStep(draws, j).green == 11 - 1;
    }
    EXPECT_EQ(red_flat, c.sky_red_flat) << c.wave1_draw << " " << c.first << " " << c.second;
    EXPECT_EQ(green_flat, c.sky_green_flat) << c.wave3_draw;
    if (c.sky_red_flat) {
      for (int i = 1; i <= 32; ++i) EXPECT_EQ(CloudStep(i).red, 10 - 1 + (i + 3) / 4) << i;
    }
  }
}

// red_wave drawn as 64 is used as 63, so the terrain red, 20 - 20 sin(i / divisor), divides by
// 127 - 63 = 64: the steps marked would read one less, or one more, with the divisor 63.
TEST_F(PaletteTest, AdjustedWave1SetsTheTerrainRedDivisor) {
  Draws draws = Levels({});
  draws.wave1 = 44;
  Generate(draws);
  const struct {
    int step;
    int red;
  } cases[] = {
      {1, 19},  {16, 15},  // 14 with 63
      {26, 12},            // 11 with 63
      {33, 10},            // 9 with 63
      {64, 3},  {79, 1},   // 0 with 63
      {80, 1},             // 0 with 63
      {100, 0}, {119, 0},  // 1 with 63
      {120, 0},            // 1 with 63
      {127, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TerrainStep(draws, c.step).red, c.red) << c.step;
}

TEST_F(PaletteTest, TerrainGreenIsFlatForWave2Of127And128) {
  struct Case {
    int second;
    int terrain_green;
  } cases[] = {
      {8, 22},  // green_wave 127: no division by zero, the limit of a very slow wave
      {9, 21},  // green_wave 128: D(127, 128) = 65,535
  };
  for (const Case& c : cases) {
    Draws draws = Levels({});
    draws.wave1 = 99;  // 119
    draws.second = c.second;
    auto writes = Writes(Generate(draws));
    EXPECT_EQ(writes.size(), 224u);
    for (int i = 1; i <= 127; ++i) EXPECT_EQ(TerrainStep(draws, i).green, c.terrain_green) << i;
  }
}

TEST_F(PaletteTest, GreenLevelIsClampedTo0To63) {
  struct Case {
    int red, c, d;
    int terrain_green;  // with green_wave 128: G - 1, or 0 when G is 0
    int sky_green;      // with blue_wave 119: G - 1, or 0 when G is 0
  } cases[] = {
      {0, 0, 39, 30, 14},  // 64 - 20 + 39 = 83 -> 63 -> 31 -> 15
      {0, 1, 39, 30, 14},  // 82 -> 63
      {0, 2, 21, 30, 14},  // 63 stays
      {42, 19, 0, 0, 0},   // 64 - 62 - 19 = -17 -> 0
      {42, 2, 0, 0, 0},    // 0 stays
      {42, 0, 0, 0, 0},    // 2 -> 1 -> 0
  };
  for (const Case& c : cases) {
    Draws draws;
    draws.wave1 = 99;
    draws.second = 9;
    draws.wave3 = 79;
    draws.red = c.red;
    draws.c = c.c;
    draws.d = c.d;
    Generate(draws);
    for (int i = 1; i <= 127; ++i) {
      EXPECT_EQ(TerrainStep(draws, i).green, c.terrain_green) << c.red << " " << c.c << " " << c.d;
    }
    for (int j = 1; j <= 64; ++j) EXPECT_EQ(SkyStep(draws, j).green, c.sky_green) << j;
    if (c.sky_green == 0) {
      for (int i = 1; i <= 32; ++i) EXPECT_EQ(CloudStep(i).green, i / 4) << i;
    }
  }
}

// With red_level 31 and green_level 9 or 10 and a blue draw of 20: 40 < 40 keeps 20, 40 < 41
// raises to the sum 41 (20 after halving, where the mean would give 10).
TEST_F(PaletteTest, SkyBlueIsRaisedOnlyWhenStrictlyBelowRedPlusGreen) {
  struct Case {
    int d;  // the green rise: green_level 64 - 62 + d, 18 -> 9, 20 -> 10
    int blue_level;
    int first_blue, last_blue;  // of sky steps 1 and 64: b - b sin(j / 64), cut
  } cases[] = {{16, 10, 9, 1}, {18, 20, 19, 3}};
  for (const Case& c : cases) {
    Draws draws;
    draws.red = 42;
    draws.d = c.d;
    draws.sky_blue = 0;
    Generate(draws);
    EXPECT_EQ(SkyStep(draws, 1).blue, c.first_blue) << c.blue_level;
    EXPECT_EQ(SkyStep(draws, 64).blue, c.last_blue) << c.blue_level;
    if (c.blue_level == 10) {
      EXPECT_EQ(CloudStep(1).blue, 10);
      EXPECT_EQ(CloudStep(32).blue, 17);
    }
  }
}

}  // namespace
