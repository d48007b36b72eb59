#include "picture/progress.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "shell/shell.h"

int16_t DetectSvgaMode() {
  return 2;
}

void StartGraphics() {
  InstallUserDriver("SVGA256", DetectSvgaMode);
  // The outcome is not tested: a failed start surfaces at the first drawing call.
  int16_t driver = Detect;
  int16_t mode = 0;
  InitGraph(driver, mode, "");
}

void StartUp() {
  SeedRandomFromClock();
  ShowTitle();
  StartGraphics();
  ClearScreen();
  StartProgressBar();
}
