#include "platform/random.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/trace.h"
#include "tests/support.h"

namespace {

class RandomTest : public PlatformTest {};

// The draws of seed 4242 in order, each the engine's next step s scaled as s * n / 2^32;
// worked out apart from this code, with a Mersenne Twister of its own that gives the
// 10,000th step of seed 5489 as 4,123,659,995.
TEST_F(RandomTest, EveryDrawIsOneEngineStepScaledByN) {
  struct Case {
    int n;
    int draw;
  } cases[] = {
      {1, 0},                    // step 1,395,647,406
      {2, 1},                    // step 3,472,777,710
      {3, 2},                    // step 4,039,049,869
      {10, 2},                   // step 1,035,264,657
      {43, 39},                  // step 3,925,634,230
      {71, 32},                  // step 1,944,778,402
      {100, 28},                 // step 1,230,548,432
      {147, 49},                 // step 1,433,662,865
      {620, 484},                // step 3,357,816,699
      {65535, 10315},            // step 676,021,373
      {1000000, 657255},         // step 2,822,891,283
      {2147483647, 1790885549},  // step 3,581,771,101
  };
  SeedRandom(4242);
  // For n = 10 the step 1,035,264,657 gives 10 * 1,035,264,657 / 2^32 = 2.41, cut down to 2.
  for (const Case& c : cases) EXPECT_EQ(Random(c.n), c.draw) << c.n;
  EXPECT_EQ(RandomDrawCount(), std::size(cases));
}

TEST_F(RandomTest, RandomOfOneYieldsZeroButAdvances) {
  SeedRandom(7);
  // Seeding with 7 again restarts the same sequence, so the two runs differ only in the extra
  // Random(1).
  Random(1);
  int after_one = Random(1000000);
  SeedRandom(7);
  int without = Random(1000000);
  SeedRandom(7);
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(Random(1000000), after_one);
  EXPECT_NE(after_one, without);  // would be equal if Random(1) made no step
}

TEST_F(RandomTest, ValuesStayInRangeAndCoverIt) {
  SeedRandom(99);
  std::vector<int> seen(43, 0);
  for (int i = 0; i < 20000; ++i) {
    int value = Random(43);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 43);
    ++seen[static_cast<std::size_t>(value)];
  }
  // 20000 draws over 43 values give about 465 each, so 300 leaves ample room for chance.
  for (int count : seen) EXPECT_GT(count, 300);
}

TEST_F(RandomTest, ScriptYieldsItsValuesThenZeros) {
  ScriptRandom({3, 0, 9});
  EXPECT_EQ(Random(4), 3);
  EXPECT_EQ(Random(1), 0);
  EXPECT_EQ(Random(10), 9);
  EXPECT_EQ(Random(10), 0);
  EXPECT_EQ(Random(2), 0);
  ScriptRandom({5});
  // A scripted value must be below n: 5 is not a possible result of Random(5).
  EXPECT_THROW(Random(5), std::logic_error);
}

TEST_F(RandomTest, SeedingTakesTheRunsSeedOrTheClockAndLeavesAScriptAlone) {
  SeedRandomFromSeedOrClock(1234);
  EXPECT_EQ(LastSeed(), 1234u);
  int first = Random(1000);
  SeedRandom(1234);
  EXPECT_EQ(Random(1000), first);
  // Without a seed: the time of day in hundredths of a second (a leap second's too).
  SeedRandomFromSeedOrClock(std::nullopt);
  EXPECT_LT(LastSeed(), (24u * 60 * 60 + 1) * 100);
  ScriptRandom({17});
  SeedRandomFromSeedOrClock(1234);
  EXPECT_EQ(Random(20), 17);
}

TEST_F(RandomTest, SeedTextIsADecimalNumberOfThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<uint32_t> seed;
  } cases[] = {
      {"0", 0u},
      {"1234", 1234u},
      {"4294967295", 4294967295u},
      {"007", 7u},
      {"", std::nullopt},
      {"4294967296", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"12a", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // 4294967295 is 2^32 - 1, the largest seed; one more is refused, not wrapped to 0. Leading zeros
  // do not make the number octal.
  for (const Case& c : cases) EXPECT_EQ(ParseSeed(c.text), c.seed) << "'" << c.text << "'";
}

TEST_F(RandomTest, TimeOfDaySeedIsWithinADay) {
  // A day has 8,640,000 hundredths of a second.
  EXPECT_LT(SeedFromTimeOfDay(), 24u * 60 * 60 * 100);
}

TEST_F(RandomTest, EachDrawIsTraced) {
  ScriptRandom({2, 0});
  Random(3);
  Random(1);
  // A trace line holds the argument, then the result.
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Random 3 2", "Random 1 0"}));
}

}  // namespace
