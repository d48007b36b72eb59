#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/index_map.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "tests/golden_trace.h"
#include "tests/support.h"

namespace {

// Kind draws: above 50 a sun, otherwise a moon.
constexpr int Sun = 51;
constexpr int Moon = 50;

class SunMoonTest : public GraphicsTest {
 protected:
  std::vector<std::string> Draw(std::vector<int> script) {
    ScriptRandom(std::move(script));
    colour_ = DrawSunOrMoon();
    return Trace();
  }
  DacColor colour_{};  // what the last Draw returned
};

TEST_F(SunMoonTest, SunAndMoonDrawInOrderUpToTheExtremeColumns) {
  struct Case {
    const char* golden;  // the trace's file in tests/golden/
    std::vector<int> script;
    DacColor colour;
    std::vector<std::pair<int, int>> lit;  // pixels that end in entry 255
  } cases[] = {
      // Enlarged sun; p = 0 and q = 319 put it on the last column.
      {"sun_enlarged_on_the_last_column",
       {12, 51, 7, Sun, 12, 0, 32, 0, 319, 139},
       {62, 30, 62},
       {{639, 239}, {639, 190}, {591, 239}}},
      // Moon of the largest plain radius; p = 319 and q = 0 put it on column 1, then three
      // stars at the screen's corners and inside.
      {"moon_largest_on_the_first_column",
       {49, 50, Moon, 22, 4, 0, 9, 319, 0, 0, 0, 0, 0, 639, 479, 5, 7},
       {56, 52, 61},
       {{1, 100}, {80, 100}, {1, 179}, {0, 0}, {639, 479}, {5, 7}}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(MatchesGoldenTrace(c.golden, Draw(c.script)));
    EXPECT_EQ(colour_, c.colour);
    for (auto [x, y] : c.lit) EXPECT_EQ(PixelAt(x, y), SunMoonColour) << x << "," << y;
  }
}

TEST_F(SunMoonTest, ColoursSpanTheirRangesAndTheKindSplitsAtFifty) {
  struct Case {
    const char* name;
    std::vector<int> script;  // radius, enlargement, kind, colour draws
    DacColor colour;
  } cases[] = {
      {"darkest sun", {0, 0, Sun, 0, 0, 0}, {50, 30, 30}},
      {"brightest sun", {0, 0, 99, 12, 32, 32}, {62, 62, 62}},
      {"darkest moon", {0, 0, Moon, 0, 0, 0, 0}, {30, 30, 30}},
      {"brightest moon", {0, 0, 0, 22, 4, 4, 9}, {56, 56, 61}},
  };
  for (const Case& c : cases) {
    Draw(c.script);
    EXPECT_EQ(colour_, c.colour) << c.name;
  }
}

TEST_F(SunMoonTest, RadiusIsEnlargedOnlyAboveFifty) {
  struct Case {
    std::vector<int> script;  // radius, enlargement test, [extra]
    std::string ellipse;
  } cases[] = {
      {{0, 50}, "FillEllipse 320 100 30 30"},
      {{49, 50}, "FillEllipse 320 100 79 79"},
      {{0, 51, 0}, "FillEllipse 320 100 30 30"},
      {{49, 51, 99}, "FillEllipse 320 100 178 178"},
  };
  for (const Case& c : cases) {
    std::vector<int> script = c.script;
    script.insert(script.end(), {Sun, 0, 0, 0, 0, 0, 0});
    auto lines = LinesStartingWith(Draw(script), "FillEllipse ");
    EXPECT_EQ(lines, std::vector<std::string>{c.ellipse});
  }
  // The largest disc at the highest centre reaches past the top of the screen.
  EXPECT_EQ(PixelAt(320, 0), SunMoonColour);
}

TEST_F(SunMoonTest, OnlyAMoonHasStarsFromThreeTo202) {
  struct Case {
    int kind;
    int star_draw;
    std::size_t stars;
  } cases[] = {{Moon, 0, 3}, {Moon, 199, 202}, {Sun, 199, 0}};
  for (const Case& c : cases) {
    // Radius, enlargement, kind, colours (three or four), position.
    std::vector<int> script = {0, 0, c.kind, 0, 0, 0};
    if (c.kind == Moon) script.push_back(0);
    script.insert(script.end(), {0, 0, 0, c.star_draw});
    auto stars = LinesStartingWith(Draw(script), "PutPixel ");
    EXPECT_EQ(stars.size(), c.stars) << c.kind << " " << c.star_draw;
    for (const auto& star : stars) EXPECT_TRUE(star.ends_with(" 255")) << star;
  }
}

TEST_F(SunMoonTest, APictureWithoutSunOrMoonHasABlackSunColor) {
  struct Case {
    const char* name;
    std::vector<int> disc;  // the draws of the previous picture's disc
  } cases[] = {
      {"after a sun", {0, 0, Sun, 12, 32, 32, 0, 0, 0}},
      {"after a moon", {0, 0, Moon, 22, 4, 4, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Band height, the sun-or-moon test passed, the disc, no clouds.
    std::vector<int> script = {0, 0};
    script.insert(script.end(), c.disc.begin(), c.disc.end());
    script.push_back(99);
    // The next picture: band height, no sun or moon, no clouds.
    script.insert(script.end(), {0, 99, 99});
    ScriptRandom(script);
    EXPECT_NE(DrawSkyStages(), (DacColor{0, 0, 0})) << c.name;
    EXPECT_EQ(DrawSkyStages(), (DacColor{0, 0, 0})) << c.name;
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x) {
        ASSERT_NE(PixelAt(x, y), SunMoonColour) << c.name << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
