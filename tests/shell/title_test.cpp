/*
 * Checks the title screen: where centred text lands, what is on the screen while the title waits,
 * and how many random draws and key tests the wait makes. Most tests read the trace left by the
 * call, while the screen test looks through the host's present callback, during the wait itself.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "shell/shell.h"
#include "tests/golden_trace.h"
#include "tests/support.h"

namespace {

class TitleTest : public PlatformTest {};

TEST_F(TitleTest, WriteCenteredTruncatesTheHalfColumn) {
  // The column is 40 less half the length, with any half dropped: 26 characters give 27, 23 give
  // 28.5 and so 28, and one gives 39.5 and so 39.
  struct Case {
    std::string_view text;
    int column;
  } cases[] = {{TitleName, 27}, {TitleMotto, 3}, {TitlePrompt, 28}, {"", 40}, {"x", 39}};
  for (const Case& c : cases) {
    // Empties the trace, so the two lines counted below come from this call.
    Trace();
    WriteCentered(c.text, 7);
    auto lines = Trace();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "PlaceCursor " + std::to_string(c.column) + " 7") << c.text;
    EXPECT_EQ(lines[1], "WriteText " + std::string(c.text));
  }
}

TEST_F(TitleTest, ShowsThreeCentredLinesAndWaitsWithOneDrawForATypedAheadKey) {
  Restart({'q'});
  ScriptRandom({70});
  ShowTitle();
  EXPECT_TRUE(MatchesGoldenTrace("title_with_a_typed_ahead_key", Trace()));
  EXPECT_EQ(Text().At(1, 10), ' ');
}

TEST_F(TitleTest, ScreenHoldsTheTitleWhileWaiting) {
  // The screen as the host presents it at the key read.
  Restart({'q'});
  std::string name_row, prompt_row;
  int cursor_column = 0, cursor_row = 0;
  host_->OnPresent([&] {
    for (int column = 1; column <= TextColumns; ++column) {
      name_row += Text().At(column, 10);
      prompt_row += Text().At(column, 25);
    }
    cursor_column = Text().cursor_column;
    cursor_row = Text().cursor_row;
  });
  ShowTitle();
  // The string counts from 0 and the screen from 1, so column 27 is offset 26.
  EXPECT_EQ(name_row.substr(26, 26), TitleName);
  EXPECT_EQ(name_row.find_first_not_of(' '), 26u);
  EXPECT_EQ(prompt_row.substr(27, 23), TitlePrompt);
  EXPECT_EQ(cursor_column, 1);
  EXPECT_EQ(cursor_row, 25);
}

TEST_F(TitleTest, DrawsOnceForEveryKeyTestUntilTheKeyArrives) {
  // The host holds the key back until the fifth test, so five draws go with four "no" answers and
  // one "yes".
  Restart({27}, 5);
  ShowTitle();
  auto lines = Trace();
  EXPECT_EQ(LinesStartingWith(lines, "Random 71 ").size(), 5u);
  EXPECT_EQ(LinesStartingWith(lines, "KeyWaiting 0").size(), 4u);
  EXPECT_EQ(LinesStartingWith(lines, "KeyWaiting 1").size(), 1u);
}

TEST_F(TitleTest, TwoCodeKeyLeavesItsScanCodeWaiting) {
  // A two-code key sends 0 and then its scan code. The title takes only the 0, so the next ReadKey
  // gets the 59.
  Restart({0, 59});
  ShowTitle();
  EXPECT_EQ(LinesStartingWith(Trace(), "ReadKey "), std::vector<std::string>{"ReadKey 0"});
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), 59);
}

}  // namespace
