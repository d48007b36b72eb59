// The main cycle: draw a picture while its colours are black, reveal it, obey the key.
#include "palette/palette.h"
#include "picture/index_map.h"
#include "picture/progress.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shell.h"

void ClearScreen() {
  SetFillStyle(SolidFill, BackgroundColour);
  // One pixel past the last column and row; the platform clips.
  Bar(0, 0, ScreenWidth, ScreenHeight);
}

// Entries 225-254 keep their colours, so the progress bar stays visible.
void BlankScenePalette() {
  for (int index = 0; index <= UnusedBlack; ++index) SetDacColor(index, 0, 0, 0);
  SetDacColor(SunMoonColour, 0, 0, 0);
}

void DrawSkyStages() {
  DrawSky();
  // The cloud decision is drawn after every draw of the sun-or-moon stage.
  if (Random(100) < 60) DrawSunOrMoon();
  if (Random(100) < 40) DrawClouds();
}

void DrawPicture() {
  ClearScreen();
  BlankScenePalette();
  DrawSkyStages();
  RenderTerrain();
  FinishProgress();
}

namespace {

// A slideshow's wait starts again after each recolouring.
uint8_t ReadPictureKey(const RunSettings& settings) {
  return settings.every_ms ? ReadKeyOrStep(*settings.every_ms) : ReadKey();
}

}  // namespace

void RunMainCycle(const RunSettings& settings) {
  for (;;) {
    DrawPicture();
    uint8_t code;
    do {
      GeneratePalette();
      code = ReadPictureKey(settings);
    } while (code == key::LowerC || code == key::UpperC);
    if (code == key::Escape) EndProgram(0);
  }
}
