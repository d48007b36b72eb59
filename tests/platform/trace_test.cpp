/*
 * Checks the text trace of platform calls: each test makes calls with chosen arguments and
 * compares the recorded lines with the text expected for them. The same recorder is read from
 * memory with Trace or TakeTrace, from a file, or as binary blocks that a TraceFormatter turns
 * back into lines. The recorder's state outlives single calls, so a test takes away earlier lines
 * before the part it compares, and ends the recording before it reads a file or the blocks.
 */
#include "platform/trace.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "shell/shell.h"
#include "tests/support.h"

namespace {

class TraceTest : public PlatformTest {};

TEST_F(TraceTest, EveryCallHasItsLineFormat) {
  Restart({'a'});
  InstallUserDriver("SVGA256", DetectSvgaMode);
  int16_t driver = Detect, mode = 0;
  // Detect and mode 0 go in, but the line expected is "InitGraph 10 2": the trace shows the driver
  // and mode chosen, not those asked for.
  InitGraph(driver, mode, "");
  ClearText();
  PlaceCursor(3, 4);
  WriteText("two  spaces ");
  SetFillStyle(SolidFill, 7);
  SetColor(-1);
  Bar(-5, 0, 700, 480);
  PointType points[3] = {{1, -2}, {30000, 4}, {-40000, 6}};
  FillPoly(3, points);
  // Expected to leave the same FillPoly line as the call before it, so a trace does not tell which
  // of the two drew a polygon.
  FillCoveredPoly(3, points);
  FillEllipse(320, 240, 0, 5);
  PutPixel(1, 2, 3);
  SetDacColor(300, 64, -1, 2);
  ToneOn(220);
  Wait(200);
  ToneOff();
  KeyWaiting();
  ReadKey();
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{
                "InstallUserDriver SVGA256 10", "InitGraph 10 2", "ClearText", "PlaceCursor 3 4",
                "WriteText two  spaces ", "SetFillStyle 1 7", "SetColor -1", "Bar -5 0 700 480",
                "FillPoly 3 1 -2 30000 4 -40000 6", "FillPoly 3 1 -2 30000 4 -40000 6",
                "FillEllipse 320 240 0 5", "PutPixel 1 2 3", "SetDacColor 300 64 -1 2",
                "ToneOn 220", "Wait 200", "ToneOff", "KeyWaiting 1", "ReadKey 97"}));
}

TEST_F(TraceTest, OffRecordsNothingAndFileSinkGetsEveryLine) {
  StopTrace();
  // Drops what was recorded up to the stop, so that the next take can only show lines added after
  // it.
  TakeTrace();
  SetDacColor(1, 2, 3, 4);
  EXPECT_EQ(TakeTrace(), "");

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  TraceToFile(file);
  for (int i = 0; i < 5000; ++i) SetDacColor(i % 256, 1, 2, 3);
  StopTrace();
  std::rewind(file);
  int lines = 0;
  // The longest line, "SetDacColor 255 1 2 3" with its newline, has 22 characters, so one fgets
  // reads one whole line and the count is exact.
  char line[64];
  while (std::fgets(line, sizeof line, file) != nullptr) ++lines;
  std::fclose(file);
  EXPECT_EQ(lines, 5000);
}

TEST_F(TraceTest, EveryIntIsWrittenInDecimal) {
  // Around the edges of the table of small numbers and of the int range.
  const int values[] = {0,     1,      9,      10,      99,      100,         999,        1000,
                        9999,  10000,  65535,  -1,      -9,      -10,         -999,       -1000,
                        -9999, -10000, -65536, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
  InstallUserDriver("SVGA256", DetectSvgaMode);
  int16_t driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  TakeTrace();
  for (int value : values) {
    // Negating INT_MIN overflows an int, so 0 stands in for it here and in the expected text
    // below.
    int negated = value == INT_MIN ? 0 : -value;
    SetDacColor(value, negated, value, 1);
    PointType point{value, negated};
    FillPoly(1, &point);
  }
  std::vector<std::string> expected;
  for (int value : values) {
    std::string same = std::to_string(value);
    std::string negated = value == INT_MIN ? "0" : std::to_string(-value);
    std::string dac = "SetDacColor ";
    dac += same;
    dac += ' ';
    dac += negated;
    dac += ' ';
    dac += same;
    dac += " 1";
    expected.push_back(dac);
    std::string poly = "FillPoly 1 ";
    poly += same;
    poly += ' ';
    poly += negated;
    expected.push_back(poly);
  }
  // Two lines for each value, in call order: 10 gives "SetDacColor 10 -10 10 1", then "FillPoly 1
  // 10 -10".
  EXPECT_EQ(Trace(), expected);
}

TEST_F(TraceTest, BlocksGiveTheSameLinesAsMemory) {
  // Enough lines for several blocks, a polygon of more points than one block holds, names
  // of every length the name cache handles differently, and a block handed on early.
  auto calls = [] {
    for (int i = 0; i < 60000; ++i) {
      SetColor(i);
      SetFillStyle(SolidFill, i % 256);
      TraceCall("ANameOfMoreThanThirtyTwoBytesToCopyWhole", i, -i);
      if (i == 7) FlushTrace();
    }
    std::vector<PointType> points(200000);
    for (std::size_t i = 0; i < points.size(); ++i) {
      points[i] = {static_cast<int>(i % 640), -static_cast<int>(i)};
    }
    FillPoly(static_cast<int>(points.size()), points.data());
    WriteText("text at the end");
  };
  InstallUserDriver("SVGA256", DetectSvgaMode);
  int16_t driver = Detect, mode = 0;
  InitGraph(driver, mode, "");
  TakeTrace();
  calls();
  const std::string in_memory = TakeTrace();

  std::vector<std::vector<char>> blocks;
  std::vector<char> spare(10);  // a small vector handed back: the recorder must grow it
  TraceToBlocks([&](std::vector<char>& block) {
    // Swapping keeps the block's bytes without a copy. The recorder gets back a vector of ten
    // bytes, filled with 'x' from the second time on, and none of these may turn up in the lines.
    blocks.emplace_back().swap(block);
    block.swap(spare);
    spare.assign(10, 'x');
  });
  calls();
  StopTrace();
  ASSERT_GT(blocks.size(), 3u);
  // One formatter reads the blocks in the order they were handed on; their texts are joined with
  // nothing between them.
  TraceFormatter formatter;
  std::string from_blocks;
  for (const std::vector<char>& block : blocks) {
    from_blocks.append(formatter.Lines(block.data(), block.size()));
  }
  EXPECT_EQ(from_blocks.size(), in_memory.size());
  // Compared as a bool, so that a mismatch does not print both texts, which run to more than
  // 180000 lines.
  EXPECT_TRUE(from_blocks == in_memory);
  // The early block holds whole lines only.
  std::string first(formatter.Lines(blocks[0].data(), blocks[0].size()));
  // The flush comes after round i = 7, so rounds 0 to 7 with three calls each make 24 lines.
  EXPECT_EQ(TraceLines(first).size(), 8u * 3u);
}

}  // namespace
