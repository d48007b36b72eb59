/*
 * Drives the progress strip and checks the pixels it leaves, the graphics calls it traces and the
 * tones and waits the host recorded. AdvanceProgress moves the counter on and repaints both parts
 * of the bar, while FinishProgress clears the strip, beeps and loads new bar colours. The tests
 * set Progress() themselves, so none depends on where the counter stood before.
 */
#include "picture/progress.h"

#include <gtest/gtest.h>

#include "picture/index_map.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

class ProgressTest : public GraphicsTest {};

TEST_F(ProgressTest, StepPaintsBothPartsOfTheBar) {
  Progress() = 0;
  AdvanceProgress();
  AdvanceProgress();
  AdvanceProgress();
  EXPECT_EQ(Progress(), 3);
  for (int y = 0; y <= ProgressStripBottom; ++y) {
    for (int x = 0; x <= 2; ++x) EXPECT_EQ(PixelAt(x, y), ProgressFilledColour) << x << "," << y;
    for (int x = 3; x <= ProgressBarLast; ++x) EXPECT_EQ(PixelAt(x, y), ProgressEmptyColour);
    EXPECT_EQ(PixelAt(ProgressBarLast + 1, y), 0);
  }
  EXPECT_EQ(PixelAt(0, ProgressStripBottom + 1), 0);
  auto lines = Trace();
  // The last four calls belong to the third step. Its filled bar runs to column 3, but the empty
  // bar painted after it takes column 3 back, so columns 0 to 2 stay filled.
  std::vector<std::string> last_step(lines.end() - 4, lines.end());
  EXPECT_EQ(last_step, (std::vector<std::string>{"SetFillStyle 1 253", "Bar 0 0 3 8",
                                                 "SetFillStyle 1 254", "Bar 3 0 229 8"}));
}

TEST_F(ProgressTest, StepsBeyondTheCapRepaintTheFullBar) {
  Progress() = 0;
  for (int step = 0; step < 240; ++step) AdvanceProgress();
  EXPECT_EQ(Progress(), ProgressCap);
  for (int x = 0; x < ProgressCap; ++x) EXPECT_EQ(PixelAt(x, 4), ProgressFilledColour);
  // At the cap the empty bar is still one column wide, so column 229 never fills.
  EXPECT_EQ(PixelAt(ProgressCap, 4), ProgressEmptyColour);
  auto lines = Trace();
  EXPECT_EQ(lines[lines.size() - 3], "Bar 0 0 229 8");
  EXPECT_EQ(lines.back(), "Bar 229 0 229 8");
}

TEST_F(ProgressTest, FinishBlanksTheStripBeepsAndChoosesNewBarColours) {
  // Each draw plus 10 becomes a component of entry 254: 0, 42 and 21 give 10, 52 and 31.
  ScriptRandom({0, 42, 21});
  Progress() = 150;
  AdvanceProgress();
  // Drops the lines so far, so the comparison below sees FinishProgress alone.
  Trace();
  FinishProgress();
  EXPECT_EQ(Progress(), 0);
  for (int x = 0; x < ScreenWidth; ++x) EXPECT_EQ(PixelAt(x, ProgressStripBottom), 0);
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{"SetFillStyle 0 0", "Bar 0 0 640 8", "ToneOn 220", "Wait 200",
                                      "ToneOff", "SetDacColor 253 63 63 63", "Random 43 0",
                                      "Random 43 42", "Random 43 21", "SetDacColor 254 10 52 31"}));
  EXPECT_EQ(host_->ToneCount(), 1);
  EXPECT_EQ(host_->LastToneHz(), BeepHz);
  EXPECT_EQ(host_->WaitedMs(), BeepMs);
  EXPECT_FALSE(host_->ToneSounding());
  EXPECT_EQ(Dac()[ProgressEmptyColour], (DacColor{10, 52, 31}));
}

}  // namespace
