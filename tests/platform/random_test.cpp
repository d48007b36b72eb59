#include "platform/random.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/trace.h"
#include "tests/support.h"

namespace {

class RandomTest : public PlatformTest {};

TEST_F(RandomTest, EveryDrawIsOneEngineStepScaledByN) {
  SeedRandom(4242);
  std::mt19937 reference(4242);
  for (int n : {1, 2, 3, 10, 43, 71, 100, 147, 620, 65535}) {
    for (int i = 0; i < 50; ++i) {
      uint32_t step = reference();
      EXPECT_EQ(Random(n), static_cast<int>((uint64_t{step} * static_cast<uint64_t>(n)) >> 32));
    }
  }
  EXPECT_EQ(RandomDrawCount(), 500u);
}

TEST_F(RandomTest, RandomOfOneYieldsZeroButAdvances) {
  SeedRandom(7);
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
  EXPECT_THROW(Random(5), std::logic_error);
}

TEST_F(RandomTest, ClockSeedingUsesAFixedSeedAndLeavesAScriptAlone) {
  UseFixedSeed(1234);
  SeedRandomFromClock();
  EXPECT_EQ(LastSeed(), 1234u);
  int first = Random(1000);
  SeedRandom(1234);
  EXPECT_EQ(Random(1000), first);
  ScriptRandom({17});
  SeedRandomFromClock();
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
  for (const Case& c : cases) EXPECT_EQ(ParseSeed(c.text), c.seed) << "'" << c.text << "'";
}

TEST_F(RandomTest, TimeOfDaySeedIsWithinADay) {
  EXPECT_LT(SeedFromTimeOfDay(), 24u * 60 * 60 * 100);
}

TEST_F(RandomTest, EachDrawIsTraced) {
  ScriptRandom({2, 0});
  Random(3);
  Random(1);
  EXPECT_EQ(Trace(), (std::vector<std::string>{"Random 3 2", "Random 1 0"}));
}

}  // namespace
