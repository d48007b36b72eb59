/*
 * Checks that the whole state of a run belongs to the Machine bound at the time. One test changes
 * a single part of the state at a time and looks at it from a new machine and then from the old
 * one. Another repeats a run after leaving stray state behind, and the last plays two different
 * runs on two threads and compares each with the same run played alone. MachineScope selects the
 * machine that the free functions act on, so it must be in place before any of them is called.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "picture/progress.h"
#include "picture/shared.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/key_script.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "platform/raster/raster.h"
#include "platform/run_record.h"
#include "platform/trace.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

class MachineTest : public GraphicsTest {
 protected:
  // Kept in the fixture because two lambdas need it: one hands over its address for recording, the
  // other watches its size.
  std::vector<RasterWrite> recorded_writes_;
};

// Each part of a run's state, changed on one machine: a new machine has it fresh, and the
// first keeps its change, so no part lives outside the machine.
TEST_F(MachineTest, EveryPartOfTheRunLivesInItsMachine) {
  // The fresh check runs twice for each row: it must be true on a new machine and false on the
  // changed one. Rows with an empty change rely on the test's setup, which already turns on
  // tracing and sets the host.
  struct Case {
    const char* name;
    std::function<void()> change;
    std::function<bool()> fresh;
  } cases[] = {
      {"graphics", [] { PutPixel(3, 4, 9); }, [] { return !GraphicsStarted(); }},
      {"pixels", [] { PutPixel(3, 4, 9); }, [] { return PixelAt(3, 4) == 0; }},
      {"dac", [] { SetDacColor(7, 1, 2, 3); }, [] { return Dac()[7] == DacColor{}; }},
      {"text screen",
       [] {
         PlaceCursor(5, 6);
         WriteText("x");
       },
       [] { return Text().At(5, 6) == ' ' && Text().cursor_column == 1; }},
      {"key queue", [] { QueueKey('k'); }, [] { return KeyQueueEmpty(); }},
      {"progress", [] { AdvanceProgress(); }, [] { return Progress() == 0; }},
      {"random script",
       [] {
         ScriptRandom({7, 7, 7});
       },
       [] {
         // The two sets of draws agree only if the first came from a generator in its seed 0
         // state. A waiting script of 7, 7, 7 breaks that. Braced lists are evaluated left to
         // right, so the order of the draws is fixed.
         std::vector<int> drawn = {Random(10), Random(10), Random(10)};
         SeedRandom(0);
         return drawn == std::vector<int>{Random(10), Random(10), Random(10)};
       }},
      {"draw count", [] { Random(10); }, [] { return RandomDrawCount() == 0; }},
      {"last seed", [] { SeedRandom(4321); }, [] { return LastSeed() == 0; }},
      {"run record", [] { RecordTitleKey('t'); }, [] { return CurrentRunRecord().codes.empty(); }},
      {"trace recorder", [] {}, [] { return !TraceOn(); }},
      {"host", [] {}, [this] { return &ActiveHost() != host_.get(); }},
      {"raster writes", [this] { RecordRasterWrites(&recorded_writes_); },
       [this] {
         ::StartGraphics();
         // Measured after graphics start, so that only writes made by Bar count.
         std::size_t before = recorded_writes_.size();
         Bar(0, 0, 3, 3);
         return recorded_writes_.size() == before;
       }},
  };
  for (const Case& c : cases) {
    Restart({});
    StartGraphics();
    c.change();
    {
      Machine fresh_machine;
      // Declared after the machine and so destroyed before it; the first machine is bound again
      // when the block ends.
      MachineScope bound(fresh_machine);
      EXPECT_TRUE(c.fresh()) << c.name;
    }
    // Proves that the change took effect and that the check can notice it.
    EXPECT_FALSE(c.fresh()) << c.name;
  }
}

TEST_F(MachineTest, ARunOnANewMachineDrawsTheSamePicturesAsTheFirst) {
  auto run = [this] {
    Restart({'x', 'c', 'n', 27});
    EXPECT_EQ(RunProgram(RunSettings::Seeded(99)), 0);
    return Trace();
  };
  std::vector<std::string> first = run();
  // Left-over state a run could trip over: a script, keys, a lit pixel.
  ScriptRandom({1, 2, 3});
  // Not meant for the second run: Restart has to discard it, or the traces would differ.
  QueueKey('z');
  PutPixel(1, 1, 200);
  std::vector<std::string> second = run();
  EXPECT_EQ(first, second);
}

// What a run leaves: its trace, and the last picture with its colours.
struct RunResult {
  std::string trace;
  std::vector<uint8_t> pixels;
  std::array<DacColor, NumDacEntries> dac;
  int exit_code;
};

RunResult RunOnNewMachine(uint32_t seed, const std::vector<uint8_t>& codes, int title_draws) {
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host(KeysOfCodes(codes), title_draws);
  SetHost(&host);
  TraceToMemory();
  RunResult result;
  result.exit_code = RunProgram(RunSettings::Seeded(seed));
  result.trace = TakeTrace();
  // Copied out, because the machine that owns the pixels ends with this function.
  result.pixels.assign(Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight);
  result.dac = Dac();
  return result;
}

TEST(MachineSideBySideTest, TwoMachinesSideBySideGiveThePicturesEachGivesAlone) {
  struct Run {
    uint32_t seed;
    std::vector<uint8_t> keys;
    int title_draws;
  } runs[] = {
      {17, {'x', 'c', 'n', 'm', 27}, 3},
      {18, {'y', 'n', 'c', 'c', 27}, 40},
  };
  RunResult alone[2] = {RunOnNewMachine(runs[0].seed, runs[0].keys, runs[0].title_draws),
                        RunOnNewMachine(runs[1].seed, runs[1].keys, runs[1].title_draws)};
  // With equal pictures, a mix-up between the two machines could go unnoticed.
  ASSERT_NE(alone[0].pixels, alone[1].pixels) << "the two runs must differ to tell them apart";
  RunResult side_by_side[2];
  // Holds each thread until both have arrived, so that the runs overlap.
  std::latch start(2);
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      // Each thread writes only its own element, so no lock is needed.
      side_by_side[i] = RunOnNewMachine(runs[i].seed, runs[i].keys, runs[i].title_draws);
    });
  }
  // Both results must be complete before they are compared, and a std::thread must be joined
  // before it is destroyed.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(side_by_side[i].exit_code, 0) << i;
    EXPECT_EQ(side_by_side[i].trace, alone[i].trace) << i;
    EXPECT_EQ(side_by_side[i].pixels, alone[i].pixels) << i;
    EXPECT_EQ(side_by_side[i].dac, alone[i].dac) << i;
  }
}

}  // namespace
