#include <gtest/gtest.h>

#include <algorithm>

#include "picture/index_map.h"
#include "platform/graphics.h"
#include "platform/key_stroke.h"
#include "platform/keyboard.h"
#include "platform/trace.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

constexpr uint8_t Esc = 27;

class MainCycleTest : public PlatformTest {
 protected:
  // Runs the whole program with these keys (the title's key first) on a fixed seed.
  // By value: with a const reference GCC 12 warns falsely (-Wstringop-overread) in the copy.
  int Run(std::vector<uint8_t> keys) {  // NOLINT(performance-unnecessary-value-param)
    Restart(keys);
    return RunProgram(RunSettings::Seeded(1234));
  }

  // What the cycle did, in order: 'P' a picture drawn (its beep), 'K' a key read.
  std::string Events(const std::vector<std::string>& lines) {
    std::string events;
    for (const auto& line : lines) {
      if (line == "ToneOn 220") events += 'P';
      if (line.starts_with("ReadKey ")) events += 'K';
    }
    return events;
  }
};

TEST_F(MainCycleTest, StartUpRunsItsStepsInOrder) {
  EXPECT_EQ(Run({'x', Esc}), 0);
  auto lines = Trace();
  auto position = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  auto title_end = position("ClearText") + 1;  // the first ClearText opens the title
  auto install = position("InstallUserDriver SVGA256 10");
  auto init = position("InitGraph 10 2");
  EXPECT_LT(position("ReadKey 120"), install);
  EXPECT_LT(title_end, install);
  EXPECT_EQ(init, install + 1);
  EXPECT_EQ(lines[init + 1], "SetFillStyle 1 0");
  EXPECT_EQ(lines[init + 2], "Bar 0 0 640 480");
  EXPECT_EQ(lines[init + 3], "SetDacColor 253 63 63 63");
  EXPECT_TRUE(lines[init + 4].starts_with("Random 43 "));
  EXPECT_TRUE(lines[init + 5].starts_with("Random 43 "));
  EXPECT_TRUE(lines[init + 6].starts_with("Random 43 "));
  EXPECT_TRUE(lines[init + 7].starts_with("SetDacColor 254 "));
  // Then the first picture begins with ClearScreen.
  EXPECT_EQ(lines[init + 8], "SetFillStyle 1 0");
  EXPECT_EQ(lines[init + 9], "Bar 0 0 640 480");
}

TEST_F(MainCycleTest, NewPictureClearsBlanksDrawsAndFinishesInOrder) {
  EXPECT_EQ(Run({'x', Esc}), 0);
  auto lines = Trace();
  auto first_blank = std::find(lines.begin(), lines.end(), "SetDacColor 0 0 0 0");
  ASSERT_NE(first_blank, lines.end());
  EXPECT_EQ(*(first_blank - 1), "Bar 0 0 640 480");
  for (int index = 0; index <= UnusedBlack; ++index) {
    EXPECT_EQ(*(first_blank + index), "SetDacColor " + std::to_string(index) + " 0 0 0");
  }
  EXPECT_EQ(*(first_blank + 225), "SetDacColor 255 0 0 0");
  auto beep = std::find(first_blank, lines.end(), "ToneOn 220");
  ASSERT_NE(beep, lines.end());
  EXPECT_EQ(*(beep - 2), "SetFillStyle 0 0");
  EXPECT_EQ(*(beep - 1), "Bar 0 0 640 8");
}

TEST_F(MainCycleTest, KeysDecideBetweenRecolourNewPictureAndEnd) {
  struct Case {
    std::vector<uint8_t> keys;  // after the title key
    std::string events;         // P picture, K key read
    int exit_code;
  } cases[] = {
      {{Esc}, "PK", 0},
      {{'c', Esc}, "PKK", 0},
      {{'C', 'c', 'C', Esc}, "PKKKK", 0},
      {{'n', Esc}, "PKPK", 0},
      {{'n', 'c', 'x', Esc}, "PKPKKPK", 0},
      {{0, 77, Esc}, "PKPKPK", 0},  // the 0 draws, the scan code 77 draws again
      {{0, 27}, "PKPK", 0},         // a scan code of 27 ends the program
      {{0, 99, Esc}, "PKPKK", 0},   // a scan code of 99 recolours
      {{}, "P", 0},                 // input ends while a key is awaited
      {{'n', 'n'}, "PKPKP", 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> keys{'x'};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(Run(keys), c.exit_code);
    auto events = Events(Trace());
    EXPECT_EQ(events, "K" + c.events) << testing::PrintToString(c.keys);
  }
}

TEST_F(MainCycleTest, RecolourDrawsOnlyForThePalette) {
  EXPECT_EQ(Run({'x', 'c', Esc}), 0);
  auto lines = Trace();
  auto first_read = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l == "ReadKey 99"; });
  ASSERT_NE(first_read, lines.end());
  // Between the recolour key and the next key read: no drawing, no beep, no progress bar.
  for (auto line = first_read + 1; line != lines.end() && !line->starts_with("ReadKey"); ++line) {
    EXPECT_FALSE(line->starts_with("Bar") || line->starts_with("Tone") ||
                 line->starts_with("FillPoly") || line->starts_with("SetDacColor 253 ") ||
                 line->starts_with("SetDacColor 254 "))
        << *line;
  }
}

TEST_F(MainCycleTest, TitleTwoCodeKeyActsOnItsScanCodeAtTheFirstPicture) {
  EXPECT_EQ(Run({0, 27}), 0);
  EXPECT_EQ(Events(Trace()), "KPK");
}

TEST_F(MainCycleTest, EveryKeyCodeHasTheMeaningOfItsCode) {
  for (int code = 0; code < 256; ++code) {
    std::vector<uint8_t> keys{'x', static_cast<uint8_t>(code)};
    if (code != Esc) keys.push_back(Esc);
    Restart(keys);
    StopTrace();  // 500 whole pictures: count them through the host instead
    int shown = 0;
    host_->OnPresent([&] { shown += GraphicsStarted() ? 1 : 0; });
    EXPECT_EQ(RunProgram(RunSettings::Seeded(1234)), 0);
    // Esc: one picture shown once; c or C: one picture shown twice; others: two pictures.
    std::pair<long, int> expected = code == Esc                    ? std::pair{1L, 1}
                                    : (code == 'c' || code == 'C') ? std::pair{1L, 2}
                                                                   : std::pair{2L, 2};
    EXPECT_EQ(std::pair(host_->ToneCount(), shown), expected) << code;
  }
}

// A host on which keys are typed while the first picture is drawn, faster than they are
// read: `count` keys of one code, or of two codes (0 and `code`) when `scan` is set.
class TypingWhileDrawingHost : public HeadlessHost {
 public:
  TypingWhileDrawingHost(int count, bool scan, uint8_t code)
      : HeadlessHost({KeyStroke::Character('x')}), count_(count), scan_(scan), code_(code) {}
  void Tick(const ShownScreen& screen, KeySink& keys) override {
    if (!screen.picture || typed_) return;
    for (int i = 0; i < count_; ++i) scan_ ? keys.ScanKey(code_) : keys.Key(code_);
    typed_ = true;
  }

 private:
  int count_;
  bool scan_;
  uint8_t code_;
  bool typed_ = false;
};

TEST_F(MainCycleTest, TypeAheadHoldsFifteenKeysAndDropsTheRest) {
  const struct {
    const char* name;
    int count;
    bool scan;
    uint8_t code;
    long pictures;  // the first one, then one for each new-picture code acted on
    int codes_read;
  } cases[] = {
      {"twenty characters", 20, false, 'n', 1 + 15, 15},
      {"fifteen characters", 15, false, 'n', 1 + 15, 15},
      {"three characters", 3, false, 'n', 1 + 3, 3},
      {"twenty recolours", 20, false, 'c', 1, 15},
      {"twenty keys of two codes", 20, true, scan::F1, 1 + 30, 30},
  };
  for (const auto& c : cases) {
    Restart({});
    StopTrace();
    TypingWhileDrawingHost host(c.count, c.scan, c.code);
    int shown = 0;
    host.OnPresent([&] { shown += GraphicsStarted() ? 1 : 0; });
    SetHost(&host);
    EXPECT_EQ(RunProgram(RunSettings::Seeded(1234)), 0) << c.name;
    EXPECT_EQ(host.ToneCount(), c.pictures) << c.name;
    // Each code is read after one presentation; the last presentation finds none left.
    EXPECT_EQ(shown, c.codes_read + 1) << c.name;
  }
}

TEST_F(MainCycleTest, SameSeedAndKeysGiveTheSameRun) {
  Run({'x', 'n', 'c', Esc});
  auto first = Trace();
  Run({'x', 'n', 'c', Esc});
  EXPECT_EQ(Trace(), first);
}

}  // namespace
