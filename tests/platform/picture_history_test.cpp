#include "platform/picture_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_script.h"
#include "platform/run_record.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

constexpr uint32_t Seed = 77;
constexpr uint64_t TitleDraws = 12;

RunRecord Record(const std::string& codes, uint32_t seed = Seed) {
  return RunRecord{seed, TitleDraws, std::vector<uint8_t>(codes.begin(), codes.end())};
}

// A run reads `codes` one by one, as the run record hands them to the history.
void ReadCodes(PictureHistory& history, const std::string& codes, uint32_t seed = Seed) {
  for (std::size_t read = 1; read <= codes.size(); ++read) {
    history.Follow(Record(codes.substr(0, read), seed));
  }
}

std::string CodesOnScreen(const PictureHistory& history) {
  const std::vector<uint8_t>& codes = history.OnScreen().codes;
  return {codes.begin(), codes.end()};
}

TEST(PictureHistoryTest, EveryCodeReadIsAPictureAndStepsGoBetweenThem) {
  PictureHistory history;
  EXPECT_FALSE(history.CanStep(PictureStep::Back)) << "the title has no picture before it";
  EXPECT_FALSE(history.CanStep(PictureStep::Forward));
  ReadCodes(history, "x");
  EXPECT_EQ(history.Shown(), 1u);
  EXPECT_FALSE(history.CanStep(PictureStep::Back)) << "the first picture has none before it";
  ReadCodes(history, "xnc");  // a recolour counts as a picture
  EXPECT_EQ(history.Shown(), 3u);
  EXPECT_EQ(history.Newest(), 3u);
  EXPECT_FALSE(history.CanStep(PictureStep::Forward)) << "the newest picture has none after it";

  struct Move {
    PictureStep step;
    std::string on_screen;
    bool back;
    bool forward;
  } moves[] = {
      {PictureStep::Back, "xn", true, true},      {PictureStep::Back, "x", false, true},
      {PictureStep::Back, "x", false, true},  // nothing before the first: it stays
      {PictureStep::Forward, "xn", true, true},   {PictureStep::Forward, "xnc", true, false},
      {PictureStep::Forward, "xnc", true, false},  // nothing after the newest
  };
  for (const Move& move : moves) {
    history.Step(move.step);
    EXPECT_EQ(CodesOnScreen(history), move.on_screen);
    EXPECT_EQ(history.CanStep(PictureStep::Back), move.back) << move.on_screen;
    EXPECT_EQ(history.CanStep(PictureStep::Forward), move.forward) << move.on_screen;
  }
  RunRecord on_screen = history.OnScreen();
  EXPECT_EQ(on_screen.seed, Seed);
  EXPECT_EQ(on_screen.title_draws, TitleDraws);
}

TEST(PictureHistoryTest, ACodeThatDiffersFromThePicturesAheadDropsThem) {
  struct Case {
    const char* what;
    std::string read_after_step;  // the run after two steps back from "xnnn" reads these
    std::string newest;
    std::size_t shown;
  } cases[] = {
      {"the replay alone keeps the picture stepped to", "xn", "xnnn", 2},
      {"the keys the pictures ahead were made with keep them", "xnn", "xnnn", 3},
      {"another key drops them", "xnc", "xnc", 3},
      {"a key that draws the same picture is still another key", "xnx", "xnx", 3},
      {"keys past the newest picture make it newer", "xnnnc", "xnnnc", 5},
  };
  for (const Case& c : cases) {
    PictureHistory history;
    ReadCodes(history, "xnnn");
    history.Step(PictureStep::Back);
    history.Step(PictureStep::Back);
    ASSERT_EQ(CodesOnScreen(history), "xn");
    // The next run reads the codes of the picture stepped to again, then the user's.
    ReadCodes(history, c.read_after_step);
    EXPECT_EQ(history.Newest(), c.newest.size()) << c.what;
    EXPECT_EQ(history.Shown(), c.shown) << c.what;
    history.Step(PictureStep::Forward);
    for (std::size_t i = c.shown; i < c.newest.size(); ++i) history.Step(PictureStep::Forward);
    EXPECT_EQ(CodesOnScreen(history), c.newest) << c.what;
  }
}

TEST(PictureHistoryTest, WhileARunCatchesUpTheStepsGoFromThePictureSteppedTo) {
  PictureHistory history;
  ReadCodes(history, "xnnn");
  history.Step(PictureStep::Back);
  ReadCodes(history, "x");  // the replay of "xnn" has read only the title's key so far
  EXPECT_EQ(history.Shown(), 3u);
  history.Step(PictureStep::Back);
  EXPECT_EQ(CodesOnScreen(history), "xn");
}

TEST(PictureHistoryTest, EscIsNoPictureAndAnotherSeedStartsAnew) {
  PictureHistory history;
  ReadCodes(history, "xn\x1b");
  EXPECT_EQ(history.Newest(), 2u);
  EXPECT_EQ(history.Shown(), 2u);

  PictureHistory on_the_title;
  ReadCodes(on_the_title, "\x1bn");  // on the title Esc is a key like any other
  EXPECT_EQ(on_the_title.Shown(), 2u);

  PictureHistory seeded;
  ReadCodes(seeded, "xnn");
  seeded.Step(PictureStep::Back);
  ReadCodes(seeded, "xn", Seed + 1);
  EXPECT_EQ(seeded.Newest(), 2u);
  EXPECT_EQ(seeded.OnScreen().seed, Seed + 1);
}

// Through a real run: the run record feeds the history, and a host's step ends the run only
// where the history has a picture that way.
class PictureStepTest : public PlatformTest {};

TEST_F(PictureStepTest, AStepEndsTheRunOnlyWhereAPictureLiesThatWay) {
  struct Case {
    std::string keys;
    std::size_t step_at;  // the step comes when the screen is shown after this many codes
    PictureStep step;
    bool ends;
    std::string on_screen;  // at the end of the run
  } cases[] = {
      {"xn", 0, PictureStep::Back, false, "xn"},  // on the title: the keys go on
      {"xn", 0, PictureStep::Forward, false, "xn"},
      {"xn", 1, PictureStep::Back, false, "xn"},  // the first picture
      {"xnc", 3, PictureStep::Back, true, "xn"},
      {"xnc", 3, PictureStep::Forward, false, "xnc"},
  };
  for (const Case& c : cases) {
    PictureHistory history;
    Restart(std::vector<uint8_t>(c.keys.begin(), c.keys.end()));
    SetPictureHistory(&history);
    host_->OnPresent([&] {
      if (CurrentRunRecord().codes.size() == c.step_at) StepThroughPictures(c.step);
    });
    bool ended = false;
    try {
      EXPECT_EQ(RunProgram(RunSettings::Seeded(Seed)), 0);
    } catch (const PictureStepTaken&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends) << c.keys << " at " << c.step_at;
    EXPECT_EQ(CodesOnScreen(history), c.on_screen) << c.keys << " at " << c.step_at;
  }
}

TEST_F(PictureStepTest, WhileARunIsMadeAgainThePictureSteppedToIsTheOneOnTheScreen) {
  PictureHistory history;
  ReadCodes(history, "xnnc");
  history.Step(PictureStep::Back);
  RunRecord stepped_to = history.OnScreen();
  // The next run, made again up to the picture stepped to: every record read on the way names
  // that picture, and so does the run's own once it is there.
  Restart(stepped_to.codes, static_cast<int>(stepped_to.title_draws));
  SetPictureHistory(&history);
  std::vector<std::string> named;
  host_->OnPresent([&] { named.push_back(PictureName(RecordOnScreen())); });
  EXPECT_EQ(RunProgram(RunSettings::Seeded(Seed)), 0);
  ASSERT_EQ(named.size(), 4u);  // the title's and three pictures'
  for (const std::string& name : named) {
    EXPECT_EQ(name, "seed 77, title draws 12, picture 3");
  }
  // Without a history the title screen names no picture.
  Restart({'x'});
  named.clear();
  host_->OnPresent([&] { named.push_back(PictureName(RecordOnScreen())); });
  EXPECT_EQ(RunProgram(RunSettings::Seeded(Seed)), 0);
  EXPECT_EQ(named, (std::vector<std::string>{"", "seed 77, title draws 1, picture 1"}));
}

TEST_F(PictureStepTest, WithoutAHistoryNoStepEndsTheRun) {
  Restart({'x', 'n'});
  host_->OnPresent([] { StepThroughPictures(PictureStep::Back); });
  EXPECT_EQ(RunProgram(RunSettings::Seeded(Seed)), 0);
  EXPECT_EQ(RecordedPictures(CurrentRunRecord()), 2);
}

}  // namespace
