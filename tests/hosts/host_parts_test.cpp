// What every host shares: the DAC's colours in 8-bit RGB, when the screen is shown while
// drawing, and whether the text screen changed.
#include <gtest/gtest.h>

#include <chrono>

#include "hosts/common/pacing.h"
#include "platform/console.h"
#include "platform/rgb.h"
#include "tests/fake_present_clock.h"
#include "tests/widened.h"

namespace {

TEST(DacToRgbTest, WidensEachComponentOfEachEntry) {
  const struct {
    uint8_t component;
    uint8_t widened;  // the top two bits repeated below, so 0 and 63 reach 0 and 255
  } cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
  for (const auto& c : cases) {
    std::array<DacColor, NumDacEntries> dac{};
    dac[0] = {c.component, 0, 0};
    dac[100] = {0, c.component, 0};
    dac[255] = {0, 0, c.component};
    auto colours = DacToRgb(dac);
    EXPECT_EQ(colours[0], (Rgb{c.widened, 0, 0})) << int{c.component};
    EXPECT_EQ(colours[100], (Rgb{0, c.widened, 0})) << int{c.component};
    EXPECT_EQ(colours[255], (Rgb{0, 0, c.widened})) << int{c.component};
    EXPECT_EQ(colours[1], (Rgb{0, 0, 0}));
  }
}

TEST(DacToRgbTest, WidenComponentGivesTheWrittenOutValueOfEveryComponent) {
  for (int component = 0; component < 64; ++component) {
    EXPECT_EQ(WidenComponent(static_cast<uint8_t>(component)),
              WidenedComponents[static_cast<std::size_t>(component)])
        << component;
  }
}

using std::chrono::milliseconds;

TEST(PresentThrottleTest, ShowsAtMostOnceAFrame) {
  FakePresentClock clock;
  PresentThrottle throttle(clock);
  EXPECT_TRUE(throttle.FrameDue());
  EXPECT_TRUE(throttle.DrawingDue());
  throttle.Shown();
  EXPECT_EQ(clock.PresentedCount(), 1);
  const struct {
    int after_ms;  // since the last case
    bool due;
  } cases[] = {{0, false}, {10, false}, {6, false}, {1, true}, {83, true}};
  for (const auto& c : cases) {
    clock.Advance(milliseconds(c.after_ms));
    EXPECT_EQ(throttle.FrameDue(), c.due) << c.after_ms;
    EXPECT_EQ(throttle.DrawingDue(), c.due) << c.after_ms;
  }
}

// Showing that took 10 ms may come again only after 90 ms of drawing; a frame still
// passes for a key test.
TEST(PresentThrottleTest, SlowShowingKeepsToATenthOfTheDrawingTime) {
  FakePresentClock clock;
  PresentThrottle throttle(clock);
  PresentClock::TimePoint start = clock.Now();
  clock.Advance(milliseconds(10));
  throttle.ShownSince(start);
  clock.Advance(milliseconds(17));
  EXPECT_TRUE(throttle.FrameDue());
  clock.Advance(milliseconds(89 - 17));
  EXPECT_FALSE(throttle.DrawingDue());
  clock.Advance(milliseconds(2));
  EXPECT_TRUE(throttle.DrawingDue());
  // Fast again: back to once a frame.
  throttle.Shown();
  clock.Advance(milliseconds(17));
  EXPECT_TRUE(throttle.DrawingDue());
  EXPECT_EQ(clock.PresentedCount(), 2);
}

TEST(TextScreenTest, ChangedWhenACellOrTheCursorDiffers) {
  TextScreen shown{};
  shown.cells.fill(' ');
  shown.cursor_column = 1;
  shown.cursor_row = 1;
  const struct {
    const char* name;
    void (*change)(TextScreen&);
    bool same;
  } cases[] = {
      {"nothing", [](TextScreen&) {}, true},
      {"first cell", [](TextScreen& t) { t.cells[0] = 'x'; }, false},
      {"last cell", [](TextScreen& t) { t.cells.back() = 'x'; }, false},
      {"cursor column", [](TextScreen& t) { t.cursor_column = 2; }, false},
      {"cursor row", [](TextScreen& t) { t.cursor_row = 25; }, false},
  };
  for (const auto& c : cases) {
    TextScreen now = shown;
    c.change(now);
    EXPECT_EQ(now == shown, c.same) << c.name;
  }
}

}  // namespace
