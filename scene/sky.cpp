// The sky stage: 64 gradient bands over the whole screen.
#include "picture/index_map.h"
#include "picture/progress.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "scene/scene.h"

namespace {

constexpr int SkyBands = SkyLast - SkyFirst + 1;

}  // namespace

void DrawSky() {
  const int h = Random(3) + 2;     // band height, 2-4 rows
  const int T = (5 - h) * 32;      // first row of band 0
  const int H = T + SkyBands * h;  // first row below the last band
  for (int i = 0; i < SkyBands; ++i) {
    SetFillStyle(SolidFill, SkyFirst + i);
    // The blend row lies inside the band above; each block is one row taller than its
    // band, and that last row is painted again by the next band.
    Bar(0, T + i * h - 2, ScreenWidth, T + i * h - 2);
    Bar(0, T + i * h, ScreenWidth, T + i * h + h);
  }
  Bar(0, H, ScreenWidth, ScreenHeight);
  SetFillStyle(SolidFill, SkyFirst);
  Bar(0, 0, ScreenWidth, T - 1);
  // The bands have painted over the progress strip; the step redraws it.
  AdvanceProgress();
}
