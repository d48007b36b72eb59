#include "picture/progress.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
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

void StartUp(const RunSettings& settings) {
  SeedRandomFromSeedOrClock(settings.seed);
  // Typed ahead, the title's key costs the title one draw, as landscape-render's default.
  if (!settings.title_waits) QueueKey(key::SlideshowStep);
  ShowTitle();
  StartGraphics();
  ClearScreen();
  StartProgressBar();
}
