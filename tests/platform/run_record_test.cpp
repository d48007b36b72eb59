/*
 * Runs the program on scripted keys and checks the record it leaves, then the command line and
 * picture name made from that record. The seed is read back after each run, since the cases fix
 * only the keys and the title draws.
 */
#include "platform/run_record.h"

#include <gtest/gtest.h>

#include "platform/random.h"
#include "tests/support.h"

namespace {

using RunRecordTest = PlatformTest;

TEST_F(RunRecordTest, TheRecordOfARunNamesItsSeedTitleDrawsAndEveryKeyRead) {
  struct Case {
    std::vector<uint8_t> keys;
    int title_draws;
    // A quote inside the single-quoted argument closes it, adds an escaped quote and opens it
    // again, as a POSIX shell needs.
    std::string quoted_keys;
    // One picture for each code before the Esc: 0, 59 and the space make 3, so a two-code key
    // counts twice.
    int pictures;
  } cases[] = {
      {{'x', 'c', 27}, 3, "'xc<Esc>'", 2},
      {{0, 59, ' ', 27}, 1, "'<F1><Space><Esc>'", 3},  // a two-code key on the title
      {{'x', 'c'}, 12, "'xc'", 2},                     // the keys ran out after the recolour
      // A quote, and codes without a character or key name.
      {{'\'', 0, 16, 200, 1, 27}, 7, "''\\''<0><16><200><1><Esc>'", 5},
  };
  for (const Case& c : cases) {
    Restart(c.keys, c.title_draws);
    RunProgram();
    const RunRecord& record = CurrentRunRecord();
    EXPECT_EQ(record.seed, LastSeed());
    EXPECT_EQ(record.title_draws, static_cast<uint64_t>(c.title_draws));
    EXPECT_EQ(record.codes, c.keys);
    EXPECT_EQ(RecordedPictures(record), c.pictures);
    EXPECT_EQ(RenderCommand(record), "landscape-render --seed " + std::to_string(LastSeed()) +
                                         " --title-draws " + std::to_string(c.title_draws) +
                                         " --keys " + c.quoted_keys);
    EXPECT_EQ(PictureName(record), "seed " + std::to_string(LastSeed()) + ", title draws " +
                                       std::to_string(c.title_draws) + ", picture " +
                                       std::to_string(c.pictures));
  }
}

// A record without a run gives empty texts, not a command with an empty key list.
TEST_F(RunRecordTest, NoCommandBeforeTheTitlesKey) {
  EXPECT_EQ(RenderCommand(RunRecord{}), "");
  EXPECT_EQ(PictureName(RunRecord{}), "");
}

}  // namespace
