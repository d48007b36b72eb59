// The progress bar: a strip of two colours over the picture, and the beep at its end.
#include "picture/progress.h"

#include "picture/index_map.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "platform/speaker.h"

namespace {

// The bar's empty part gets a random dim colour, each component 10-52.
void ChooseProgressColours() {
  SetDacColor(ProgressFilledColour, 63, 63, 63);
  int red = Random(43) + 10;
  int green = Random(43) + 10;
  int blue = Random(43) + 10;
  SetDacColor(ProgressEmptyColour, red, green, blue);
}

}  // namespace

void AdvanceProgress() {
  int16_t& progress = Progress();
  progress = static_cast<int16_t>(progress + 1);
  if (progress > ProgressCap) progress = ProgressCap;
  // Column Progress is painted by both bars and ends in the empty colour.
  SetFillStyle(SolidFill, ProgressFilledColour);
  Bar(0, 0, progress, ProgressStripBottom);
  SetFillStyle(SolidFill, ProgressEmptyColour);
  Bar(progress, 0, ProgressBarLast, ProgressStripBottom);
}

void FinishProgress() {
  Progress() = 0;
  SetFillStyle(EmptyFill, BackgroundColour);
  Bar(0, 0, ScreenWidth, ProgressStripBottom);
  ToneOn(BeepHz);
  Wait(BeepMs);
  ToneOff();
  ChooseProgressColours();
}

void StartProgressBar() {
  Progress() = 0;
  ChooseProgressColours();
}
