#include "scene/clouds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/index_map.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "tests/golden_trace.h"
#include "tests/support.h"

namespace {

// Draws of a chain whose every draw yields 0: 8 parameters, 4 for each of its 3 computed
// puffs 2-4, 2 for each of its 3 drawn puffs.
constexpr int ZeroChainDraws = 8 + 4 * 3 + 2 * 3;

class CloudsTest : public GraphicsTest {
 protected:
  // Runs the stage with four chains, the first three all zeros and the last from
  // `chain_draws` (zeros after them); returns the last chain's trace lines.
  std::vector<std::string> RunLastChain(const std::vector<int>& chain_draws) {
    std::vector<int> script(1 + 3 * ZeroChainDraws, 0);
    script.insert(script.end(), chain_draws.begin(), chain_draws.end());
    ScriptRandom(script);
    DrawClouds(puffs_);
    return Chain(Trace(), 3);
  }

  // The lines of chain `index` (from 0): each begins with its Random(16), just before the
  // Random(147) that no other draw of the stage uses.
  static std::vector<std::string> Chain(const std::vector<std::string>& lines, std::size_t index) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].starts_with("Random 147 ")) starts.push_back(i - 1);
    }
    EXPECT_LT(index, starts.size());
    if (index >= starts.size()) return {};
    auto end = index + 1 < starts.size() ? lines.begin() + static_cast<long>(starts[index + 1])
                                         : lines.end();
    return {lines.begin() + static_cast<long>(starts[index]), end};
  }

  // The four draws that compute puff k >= 2 of a chain, after its 8 parameter draws.
  static std::vector<std::string> PuffDraws(const std::vector<std::string>& chain, int k) {
    const auto first = chain.begin() + 8 + 4 * static_cast<long>(k - 2);
    return {first, first + 4};
  }

  // The Random(D) arguments of a chain's computed puffs 2 ... n + 1, in order.
  static std::vector<int> ScatterBounds(const std::vector<std::string>& chain, int n) {
    std::vector<int> bounds;
    for (int k = 2; k <= n + 1; ++k) {
      const std::string line = PuffDraws(chain, k)[3];
      bounds.push_back(std::stoi(line.substr(line.find(' ') + 1)));
    }
    return bounds;
  }

  // The stage's table, so that a test can read the last chain's puffs.
  CloudPuffTable puffs_{};
};

TEST_F(CloudsTest, ChainComputesAllPuffsThenDrawsThemAfterARetriedSizePair) {
  ScriptRandom({0,                       // four chains
                5,  0,                   // s0 = 5, n = 3
                0,  2,                   // S = 3, t = 3: not below 3 / 3 + 2, drawn again
                1,  2,                   // S = 4, t = 3: below 4 / 3 + 2
                0,  100, 50, 0,          // D = 4, puff 1 at (110, 50), P = 4
                51, 1,   0,  3,          // puff 2
                50, 1,   99, 2,          // puff 3
                51, 2,   51, 0,          // puff 4, computed and never drawn
                0,  1,   2,  0, 1, 1});  // extra radii of puffs 1-3
  DrawClouds();
  // The chain count, the first chain's 37 lines and the next chain's first draw, which
  // follows the drawn puffs.
  constexpr long FirstChainLines = 1 + 37 + 1;
  const auto lines = Trace();
  ASSERT_GT(lines.size(), std::size_t{FirstChainLines});
  EXPECT_TRUE(MatchesGoldenTrace("cloud_chain_with_a_retried_size_pair",
                                 {lines.begin(), lines.begin() + FirstChainLines}));
}

TEST_F(CloudsTest, StageDrawsFourToEighteenChains) {
  struct Case {
    int draw;
    std::size_t chains;
  } cases[] = {{0, 4}, {14, 18}};
  for (const Case& c : cases) {
    ScriptRandom({c.draw});
    DrawClouds();
    auto lines = Trace();
    EXPECT_EQ(LinesStartingWith(lines, "Random 147 ").size(), c.chains);
    EXPECT_EQ(LinesStartingWith(lines, "FillEllipse ").size(), 3 * c.chains);
  }
}

TEST_F(CloudsTest, LongestChainFillsAllRecords) {
  puffs_.fill(CloudPuff{-1, -1, -1, -1});
  // s0 = 0, n = 149, S = 3, t = 1, D = 4, puff 1 at (10, 0), P = 4; no scatter.
  auto chain = RunLastChain({0, 146});
  EXPECT_EQ(LinesStartingWith(chain, "FillEllipse ").size(), 149u);
  for (int k = 1; k <= NumCloudPuffs; ++k) {
    EXPECT_NE(puffs_[static_cast<std::size_t>(k - 1)].shade, -1) << "record " << k;
  }
  EXPECT_EQ(puffs_.front(), (CloudPuff{0, 10, 0, 3}));
  // Records 149 and 150 both have radius 2, so 150 sits on 149's column.
  const CloudPuff& last = puffs_.back();
  EXPECT_EQ(last, (CloudPuff{31, puffs_[148].x, 0, 2}));
  EXPECT_EQ(puffs_[148].radius, 2);
}

TEST_F(CloudsTest, RadiusOfTwoStillDrawsTheHorizontalStepAsRandomOne) {
  // S = 3, P = 4: puff 13 has radius 2 (3 + 3 sin(13 / 4) = 2.68), puff 14 is raised to 2.
  auto chain = RunLastChain({0, 10});  // n = 13
  EXPECT_EQ(PuffDraws(chain, 14),
            (std::vector<std::string>{"Random 100 0", "Random 1 0", "Random 100 0", "Random 2 0"}));
  EXPECT_EQ(puffs_[12].radius, 2);
  EXPECT_EQ(puffs_[13].radius, 2);
  EXPECT_EQ(puffs_[13].x, puffs_[12].x);
  // Record 14 is the last one computed: the next line starts drawing puff 1.
  EXPECT_EQ(PuffDraws(chain, 15).front(), "SetFillStyle 1 192");
}

TEST_F(CloudsTest, ScatterBoundOnlyNarrowsToThePreviousRadius) {
  struct Case {
    const char* name;
    std::vector<int> draws;  // s0, n, S, t, D
    std::vector<int> bounds;
  } cases[] = {
      {"D 31 cut to S 22", {0, 0, 19, 0, 27}, {22, 22, 22}},
      {"D 4 below every radius", {0, 0, 19, 0, 0}, {4, 4, 4}},
      {"D 4 cut to S 3", {0, 0, 0, 0, 0}, {3, 3, 3}},
      // S = 3, P = 4, n = 30: puff 13 has radius 2; the bound stays 2 while radii grow again.
      {"small puff narrows for the rest of the chain",
       {0, 27, 0, 0, 0},
       {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    auto chain = RunLastChain(c.draws);
    EXPECT_EQ(ScatterBounds(chain, static_cast<int>(c.bounds.size())), c.bounds) << c.name;
  }
}

TEST_F(CloudsTest, ShadesClimbFromPuffTwoAndStopAt223) {
  struct Case {
    int s0;
    std::vector<std::pair<int, int>> shades;  // puff, shade
  } cases[] = {
      {15, {{1, 0}, {2, 17}, {3, 18}, {15, 30}, {16, 31}, {41, 31}}},
      {0, {{1, 0}, {2, 2}, {3, 3}, {30, 30}, {31, 31}, {41, 31}}},
  };
  for (const Case& c : cases) {
    auto chain = RunLastChain({c.s0, 37});  // n = 40
    for (auto [k, shade] : c.shades) {
      EXPECT_EQ(puffs_[static_cast<std::size_t>(k - 1)].shade, shade) << c.s0 << " " << k;
    }
    // Each drawn puff is filled and outlined in its own shade; 193 never appears.
    auto fills = LinesStartingWith(chain, "SetFillStyle ");
    auto outlines = LinesStartingWith(chain, "SetColor ");
    ASSERT_EQ(fills.size(), 40u);
    ASSERT_EQ(outlines.size(), 40u);
    for (int k = 1; k <= 40; ++k) {
      const int colour = CloudFirst + puffs_[static_cast<std::size_t>(k - 1)].shade;
      EXPECT_EQ(fills[static_cast<std::size_t>(k - 1)], "SetFillStyle 1 " + std::to_string(colour));
      EXPECT_EQ(outlines[static_cast<std::size_t>(k - 1)], "SetColor " + std::to_string(colour));
      EXPECT_NE(colour, CloudFirst + 1);
    }
  }
}

TEST_F(CloudsTest, RadiusJustBelowAWholeNumberIsTruncated) {
  // S = 3, P = 7: 3 + 3 sin(11 / 7) = 5.9999994 gives puff 11 radius 5.
  auto chain = RunLastChain({0, 8, 0, 0, 0, 0, 0, 3});  // n = 11
  EXPECT_EQ(puffs_[10].radius, 5);
  auto ellipses = LinesStartingWith(chain, "FillEllipse ");
  ASSERT_EQ(ellipses.size(), 11u);
  EXPECT_TRUE(ellipses[10].ends_with(" 5 5")) << ellipses[10];
}

}  // namespace
