// The slideshow: when no key comes in time the next landscape is drawn, as a key would draw
// it, and the run record counts the step as a key, so the picture can be made again.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/run_record.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

constexpr uint32_t Seed = 4321;
constexpr int EveryMs = 500;

// A slideshow's settings; the run's seed is set by Run.
RunSettings Slideshow(bool title_waits = true) {
  return {EveryMs, title_waits, std::nullopt};
}

struct ShownPicture {
  std::vector<uint8_t> indices;
  std::array<DacColor, NumDacEntries> dac;
  friend bool operator==(const ShownPicture&, const ShownPicture&) = default;
};

class SlideshowTest : public PlatformTest {
 protected:
  // Runs the program on the fixed seed with these keys and settings, noting every picture
  // presented; ends it after `pictures` of them, or when the keys run out.
  std::vector<ShownPicture> Run(const std::vector<uint8_t>& keys, const RunSettings& settings,
                                int pictures, int title_draws = 1) {
    Restart(keys, title_draws);
    std::vector<ShownPicture> shown;
    host_->OnPresent([&shown, pictures] {
      if (!GraphicsStarted()) return;
      const uint8_t* indices = Framebuffer();
      shown.push_back({{indices, indices + ScreenWidth * ScreenHeight}, Dac()});
      if (static_cast<int>(shown.size()) == pictures) EndProgram(0);
    });
    RunSettings seeded = settings;
    seeded.seed = Seed;
    EXPECT_EQ(RunProgram(seeded), 0);
    return shown;
  }
};

TEST_F(SlideshowTest, StepsArePicturesThatTheRunRecordMakesAgain) {
  std::vector<ShownPicture> stepped = Run({'x'}, Slideshow(), 4);
  ASSERT_EQ(stepped.size(), 4u);
  for (std::size_t i = 1; i < stepped.size(); ++i) {
    EXPECT_NE(stepped[i].indices, stepped[i - 1].indices)
        << "step " << i << " drew no new landscape";
  }
  RunRecord record = CurrentRunRecord();
  EXPECT_EQ(RecordedPictures(record), 4);

  std::vector<ShownPicture> replayed =
      Run(record.codes, {}, 4, static_cast<int>(record.title_draws));
  EXPECT_EQ(replayed, stepped);
  // Any key but c and Esc draws what a step draws.
  EXPECT_EQ(Run({'x', 'a', ' ', '7'}, {}, 4), stepped);
}

TEST_F(SlideshowTest, ColourCyclingStepsKeepTheLandscapeAndCountAsTheKeyC) {
  RunSettings cycling = Slideshow();
  cycling.recolour = true;
  std::vector<ShownPicture> stepped = Run({'x'}, cycling, 4);
  ASSERT_EQ(stepped.size(), 4u);
  for (std::size_t i = 1; i < stepped.size(); ++i) {
    EXPECT_EQ(stepped[i].indices, stepped[0].indices) << "step " << i << " drew anew";
    EXPECT_NE(stepped[i].dac, stepped[i - 1].dac) << "step " << i << " kept the colours";
  }
  RunRecord record = CurrentRunRecord();
  EXPECT_EQ(record.codes, (std::vector<uint8_t>{'x', 'c', 'c', 'c'}));
  EXPECT_EQ(Run(record.codes, {}, 4, static_cast<int>(record.title_draws)), stepped);
  // A key still draws a new landscape, and the steps recolour that one.
  std::vector<ShownPicture> after_key = Run({'x', 'n'}, cycling, 3);
  ASSERT_EQ(after_key.size(), 3u);
  EXPECT_NE(after_key[1].indices, after_key[0].indices);
  EXPECT_EQ(after_key[2].indices, after_key[1].indices);
  EXPECT_EQ(CurrentRunRecord().codes, (std::vector<uint8_t>{'x', 'n', 'c'}));
}

TEST_F(SlideshowTest, RecolouringRestartsTheWaitAndEscStillEnds) {
  std::vector<ShownPicture> shown = Run({'x', 'c'}, Slideshow(), 3);
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].indices, shown[0].indices);
  EXPECT_NE(shown[1].dac, shown[0].dac);
  EXPECT_NE(shown[2].indices, shown[1].indices);

  std::vector<ShownPicture> ended = Run({'x', 27}, Slideshow(), 10);
  EXPECT_EQ(ended.size(), 1u);
}

// With recolour each step is the key c: the landscape stays and gets new colours, and the
// record, read again, makes every step.
TEST_F(SlideshowTest, RecolouringStepsAreTheKeyC) {
  RunSettings recolouring = Slideshow();
  recolouring.recolour = true;
  std::vector<ShownPicture> stepped = Run({'x'}, recolouring, 4);
  ASSERT_EQ(stepped.size(), 4u);
  for (std::size_t i = 1; i < stepped.size(); ++i) {
    EXPECT_EQ(stepped[i].indices, stepped[0].indices) << "step " << i << " drew a new landscape";
    EXPECT_NE(stepped[i].dac, stepped[i - 1].dac) << "step " << i << " kept the colours";
  }
  RunRecord record = CurrentRunRecord();
  EXPECT_EQ(record.codes, (std::vector<uint8_t>{'x', 'c', 'c', 'c'}));
  EXPECT_EQ(Run({'x', 'c', 'c', 'c'}, {}, 4), stepped);
}

TEST_F(SlideshowTest, TheTitleWaitsForItsKeyUnlessItIsSkipped) {
  std::vector<ShownPicture> waiting = Run({}, Slideshow(), 2);
  EXPECT_TRUE(waiting.empty()) << "a slideshow passed the title without a key";

  std::vector<ShownPicture> skipped = Run({}, Slideshow(false), 2);
  ASSERT_EQ(skipped.size(), 2u);
  const RunRecord& record = CurrentRunRecord();
  EXPECT_EQ(record.title_draws, 1u);
  EXPECT_EQ(Run(record.codes, {}, 2), skipped);
}

}  // namespace
