/*
 * Runs the sky stage with scripted random draws and checks the pixels, the trace lines and the
 * progress counter it leaves. The first draw sets the band height, the next decides on a sun or
 * moon, whose own draws follow if it appears, and the one after that decides on the clouds. A
 * script must therefore hold its values in exactly this order. Progress is shared between runs and
 * is set back to 0 before each one, since the strip at the top of the screen depends on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "picture/index_map.h"
#include "picture/progress.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "tests/golden_trace.h"
#include "tests/support.h"

namespace {

// Draws that skip both the sun or moon and the clouds.
constexpr int NoSun = 99;
// Both decisions are draws out of 100: a sun or moon needs one below 60, clouds one below 40.
constexpr int NoClouds = 99;

class SkyTest : public GraphicsTest {
 protected:
  // The sky alone, with band height h.
  void DrawPlainSky(int h) {
    Progress() = 0;
    // The stage adds 2 to its first draw to get the band height.
    ScriptRandom({h - 2, NoSun, NoClouds});
    DrawSkyStages();
  }
};

// The second row of a band repeats the colour of the band above. With h = 2, band 129 starts on
// row 96, row 97 is 128 again, and band 130 starts on row 98. The cases look at both ends of the
// bands, where 128 and 191 take over.
TEST_F(SkyTest, RowsCarryTheBandColoursWithOneBlendRowEach) {
  struct Case {
    int h;
    int first_row;
    std::vector<int> colours;
  } cases[] = {
      {2, 95, {128, 129, 128, 130, 129, 131, 130, 132}},
      {2, 219, {189, 191, 190, 191, 191, 191}},
      {3, 63, {128, 128, 129, 128, 129, 130, 129, 130, 131, 130, 131}},
      {3, 249, {189, 190, 191, 190, 191, 191, 191, 191}},
      {4, 31, {128, 128, 128, 129, 128, 129, 129, 130, 129, 130, 130, 131, 130, 131}},
      {4, 279, {189, 190, 190, 191, 190, 191, 191, 191, 191, 191}},
  };
  for (const Case& c : cases) {
    DrawPlainSky(c.h);
    for (std::size_t offset = 0; offset < c.colours.size(); ++offset) {
      const int y = c.first_row + static_cast<int>(offset);
      for (int x = 0; x < ScreenWidth; ++x) {
        ASSERT_EQ(PixelAt(x, y), c.colours[offset]) << "h " << c.h << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(SkyTest, EveryIndexCoversItsRowCountAndTheStripShowsTheFirstStep) {
  struct Case {
    int h;
    int top_rows;      // rows of 128
    int horizon_rows;  // rows of 191
  } cases[] = {{2, 97, 259}, {3, 66, 228}, {4, 35, 197}};
  for (const Case& c : cases) {
    DrawPlainSky(c.h);
    std::array<int, NumDacEntries> rows{};
    for (int y = 0; y < ScreenHeight; ++y) {
      // The last column lies to the right of the progress strip, so it shows the sky's own colour
      // on every row.
      const uint8_t colour = PixelAt(ScreenWidth - 1, y);
      ++rows[colour];
      for (int x = 0; x < ScreenWidth; ++x) {
        int expected = colour;
        if (y <= ProgressStripBottom && x <= ProgressBarLast) {
          expected = x == 0 ? ProgressFilledColour : ProgressEmptyColour;
        }
        ASSERT_EQ(PixelAt(x, y), expected) << "h " << c.h << " at " << x << "," << y;
      }
    }
    for (int index = 0; index < NumDacEntries; ++index) {
      int expected = 0;
      if (index == SkyFirst) expected = c.top_rows;
      if (index > SkyFirst && index < SkyLast) expected = c.h;
      // With h = 2, band 191 starts on row 220 and its second row is 190, which leaves 480 - 220 -
      // 1 = 259 rows.
      if (index == SkyLast) expected = c.horizon_rows;
      EXPECT_EQ(rows[index], expected) << "h " << c.h << " index " << index;
    }
  }
}

TEST_F(SkyTest, DrawsBandsThenHorizonAndTopFillsThenTakesAProgressStep) {
  DrawPlainSky(3);
  EXPECT_TRUE(MatchesGoldenTrace("sky_bands_of_three", Trace()));
  EXPECT_EQ(Progress(), 1);
}

TEST_F(SkyTest, SunOrMoonAndCloudsRunByTheirOwnChanceDrawsInOrder) {
  // A sun of radius 30 at (320, 100), all of its draws 0 but the kind.
  const std::vector<int> sun_draws = {0, 0, 99, 0, 0, 0, 0, 0, 0};
  // Radius 30 + 0; the three draws for the position are 0 too, which leaves the centre at (320,
  // 100).
  const std::vector<std::string> sun_lines = {
      "Random 50 0",  "Random 100 0", "Random 100 99",      "Random 13 0",
      "Random 33 0",  "Random 33 0",  "SetFillStyle 1 255", "SetColor 255",
      "Random 320 0", "Random 320 0", "Random 140 0",       "FillEllipse 320 100 30 30"};
  struct Case {
    int sun_draw;
    int cloud_draw;
    bool sun;
    bool clouds;
  } cases[] = {
      {59, 39, true, true}, {60, 39, false, true}, {59, 40, true, false}, {60, 40, false, false}};
  // The draws lie on either side of the two limits, 60 and 40, in all four combinations.
  for (const Case& c : cases) {
    std::vector<int> script = {1, c.sun_draw};
    if (c.sun) script.insert(script.end(), sun_draws.begin(), sun_draws.end());
    script.push_back(c.cloud_draw);
    ScriptRandom(script);
    Progress() = 0;
    // Empties the trace, so that the search below cannot find the previous case's progress step.
    Trace();
    DrawSkyStages();
    auto lines = Trace();
    // This bar ends the progress step, and the line after it is the sun-or-moon decision.
    auto step_end = std::find(lines.begin(), lines.end(), "Bar 1 0 229 8");
    ASSERT_NE(step_end, lines.end());
    std::vector<std::string> expected = {"Random 100 " + std::to_string(c.sun_draw)};
    if (c.sun) expected.insert(expected.end(), sun_lines.begin(), sun_lines.end());
    expected.push_back("Random 100 " + std::to_string(c.cloud_draw));
    if (c.clouds) expected.push_back("Random 15 0");
    const auto after_step = step_end + 1;
    const std::size_t available = static_cast<std::size_t>(lines.end() - after_step);
    // The copy below reads this many lines, so a shorter trace has to stop the test here.
    ASSERT_GE(available, expected.size()) << c.sun_draw << " " << c.cloud_draw;
    EXPECT_EQ(std::vector<std::string>(after_step, after_step + static_cast<long>(expected.size())),
              expected)
        << c.sun_draw << " " << c.cloud_draw;
    // Without clouds the cloud decision is the stage's last line; with them a puff is.
    EXPECT_EQ(lines.back().starts_with("FillEllipse "), c.clouds) << lines.back();
    // Clouds go on drawing after their first line, so only the start is compared above; without
    // clouds nothing may follow.
    EXPECT_EQ(available == expected.size(), !c.clouds);
  }
}

}  // namespace
