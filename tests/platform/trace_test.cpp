#include "platform/trace.h"

#include <gtest/gtest.h>

#include <cstdio>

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
  InitGraph(driver, mode, "");
  ClearText();
  PlaceCursor(3, 4);
  WriteText("two  spaces ");
  SetFillStyle(SolidFill, 7);
  SetColor(-1);
  Bar(-5, 0, 700, 480);
  PointType points[3] = {{1, -2}, {30000, 4}, {-40000, 6}};
  FillPoly(3, points);
  FillEllipse(320, 240, 0, 5);
  PutPixel(1, 2, 3);
  SetDacColor(300, 64, -1, 2);
  ToneOn(220);
  Wait(200);
  ToneOff();
  KeyWaiting();
  ReadKey();
  EXPECT_EQ(Trace(), (std::vector<std::string>{
                         "InstallUserDriver SVGA256 10", "InitGraph 10 2", "ClearText",
                         "PlaceCursor 3 4", "WriteText two  spaces ", "SetFillStyle 1 7",
                         "SetColor -1", "Bar -5 0 700 480", "FillPoly 3 1 -2 30000 4 -40000 6",
                         "FillEllipse 320 240 0 5", "PutPixel 1 2 3", "SetDacColor 300 64 -1 2",
                         "ToneOn 220", "Wait 200", "ToneOff", "KeyWaiting 1", "ReadKey 97"}));
}

TEST_F(TraceTest, OffRecordsNothingAndFileSinkGetsEveryLine) {
  StopTrace();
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
  char line[64];
  while (std::fgets(line, sizeof line, file) != nullptr) ++lines;
  std::fclose(file);
  EXPECT_EQ(lines, 5000);
}

}  // namespace
