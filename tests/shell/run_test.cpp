#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "picture/progress.h"
#include "picture/shared.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

class ResetRunTest : public GraphicsTest {};

// Each piece of a run's state, changed, then checked after ResetRun.
TEST_F(ResetRunTest, EveryPieceOfTheRunStartsAfresh) {
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> fresh;
  } cases[] = {
      {"graphics", [] { PutPixel(3, 4, 9); }, [] { return !GraphicsStarted(); }},
      {"text screen",
       [] {
         PlaceCursor(5, 6);
         WriteText("x");
       },
       [] { return Text().At(5, 6) == ' ' && Text().cursor_column == 1; }},
      {"key queue", [] { QueueKey('k'); }, [] { return KeyQueueEmpty(); }},
      {"progress", [] { AdvanceProgress(); }, [] { return Progress == 0; }},
      {"sun colour",
       [] {
         SunColor = DacColor{1, 2, 3};
       },
       [] { return SunColor == DacColor{}; }},
      {"random script",
       [] {
         ScriptRandom({7, 7, 7});
       },
       [] {
         std::vector<int> after_reset = {Random(10), Random(10), Random(10)};
         SeedRandom(0);
         return after_reset == std::vector<int>{Random(10), Random(10), Random(10)};
       }},
      // The seed comes from the clock again: it lies between the times of day read just
      // before and just after (or the day turned over in between).
      {"fixed seed", [] { UseFixedSeed(std::numeric_limits<uint32_t>::max()); },
       [] {
         uint32_t before = SeedFromTimeOfDay();
         SeedRandomFromClock();
         uint32_t after = SeedFromTimeOfDay();
         return after < before || (LastSeed() >= before && LastSeed() <= after);
       }},
  };
  for (const Case& c : cases) {
    StartGraphics();
    c.change();
    ResetRun();
    EXPECT_TRUE(c.fresh()) << c.name;
  }
}

TEST_F(ResetRunTest, ARunAfterAResetDrawsTheSamePicturesAsTheFirst) {
  auto run = [this] {
    Restart({'x', 'c', 'n', 27});
    UseFixedSeed(99);
    EXPECT_EQ(RunProgram(), 0);
    return Trace();
  };
  std::vector<std::string> first = run();
  // Left-over state a run could trip over: a script, keys, a lit pixel.
  ScriptRandom({1, 2, 3});
  QueueKey('z');
  std::vector<std::string> second = run();
  EXPECT_EQ(first, second);
}

}  // namespace
