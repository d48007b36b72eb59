/*
 * Writes to the text screen and reads the cells and the cursor back to pin down wrapping,
 * scrolling and cursor limits on 80 columns by 25 rows, both counted from 1.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "tests/support.h"

namespace {

class ConsoleTest : public PlatformTest {
 protected:
  std::string Row(int row) {
    std::string text;
    for (int column = 1; column <= TextColumns; ++column) text += Text().At(column, row);
    return text;
  }
};

TEST_F(ConsoleTest, TextStartsAtTheCursorAndLeavesItBehindTheLastCharacter) {
  PlaceCursor(28, 25);
  WriteText("Hit any key to continue");
  // The string counts from 0, so column 28 is offset 27. The 23 characters fill columns 28 to 50
  // and the cursor rests at 51.
  EXPECT_EQ(Row(25).substr(27, 23), "Hit any key to continue");
  EXPECT_EQ(Row(25)[26], ' ');
  EXPECT_EQ(Text().cursor_column, 51);
  EXPECT_EQ(Text().cursor_row, 25);
  // Ending in column 50 of the last row does not scroll.
  EXPECT_EQ(Row(24), std::string(80, ' '));
}

TEST_F(ConsoleTest, ClearBlanksEveryCellAndHomesTheCursor) {
  PlaceCursor(5, 5);
  WriteText("abc");
  ClearText();
  for (int row = 1; row <= TextRows; ++row) EXPECT_EQ(Row(row), std::string(80, ' '));
  EXPECT_EQ(Text().cursor_column, 1);
  EXPECT_EQ(Text().cursor_row, 1);
}

TEST_F(ConsoleTest, LongTextWrapsAndTheLastRowScrolls) {
  PlaceCursor(79, 24);
  WriteText("abcd");
  EXPECT_EQ(Row(24).substr(78), "ab");
  EXPECT_EQ(Row(25).substr(0, 2), "cd");
  // The x fills the last cell and the y needs a new row, so row 25 with its "cd" moves up to 24.
  PlaceCursor(80, 25);
  WriteText("xy");
  EXPECT_EQ(Row(24).substr(0, 2), "cd");
  EXPECT_EQ(Row(24)[79], 'x');
  EXPECT_EQ(Row(25).substr(0, 2), "y ");
}

TEST_F(ConsoleTest, LineEndGoesToTheNextRowAndCursorIsKeptOnTheScreen) {
  WriteText("one\ntwo");
  EXPECT_EQ(Row(1).substr(0, 3), "one");
  EXPECT_EQ(Row(2).substr(0, 3), "two");
  // Each coordinate is limited on its own: 0 becomes 1 and 99 becomes 25.
  PlaceCursor(0, 99);
  EXPECT_EQ(Text().cursor_column, 1);
  EXPECT_EQ(Text().cursor_row, 25);
  PlaceCursor(200, -3);
  EXPECT_EQ(Text().cursor_column, 80);
  EXPECT_EQ(Text().cursor_row, 1);
}

}  // namespace
