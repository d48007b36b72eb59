// The main cycle: draw a picture while its colours are black, reveal it, obey the key.
#include "palette/palette.h"
#include "picture/index_map.h"
#include "picture/progress.h"
#include "platform/exit.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/run_record.h"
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

DacColor DrawSkyStages() {
  DrawSky();
  // Entry 255 stays black unless this picture gets a sun or moon.
  DacColor sun_color{0, 0, 0};
  // The cloud decision is drawn after every draw of the sun-or-moon stage.
  if (Random(100) < 60) sun_color = DrawSunOrMoon();
  if (Random(100) < 40) DrawClouds();
  return sun_color;
}

DacColor DrawPicture() {
  ClearScreen();
  BlankScenePalette();
  DacColor sun_color = DrawSkyStages();
  RenderTerrain();
  FinishProgress();
  return sun_color;
}

namespace {

// A slideshow's wait starts again after each recolouring.
uint8_t ReadPictureKey(const RunSettings& settings) {
  if (!settings.every_ms) return ReadKey();
  return ReadKeyOrStep(*settings.every_ms,
                       settings.recolour ? key::RecolourStep : key::SlideshowStep);
}

}  // namespace

void RunMainCycle(const RunSettings& settings) {
  for (;;) {
    DacColor sun_color = DrawPicture();
    uint8_t code;
    do {
      GeneratePalette(sun_color);
      code = ReadPictureKey(settings);
      RecordKeyRead(code);
    } while (code == key::LowerC || code == key::UpperC);
    if (code == key::Escape) EndProgram(0);
  }
}
