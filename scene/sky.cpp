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
  const int band_height = Random(3) + 2;              // h, 2-4 rows
  const int first_band_row = (5 - band_height) * 32;  // T, the top of band 0
  // H, the first row below the last band.
  const int below_bands = first_band_row + SkyBands * band_height;
  for (int i = 0; i < SkyBands; ++i) {
    const int band_top = first_band_row + i * band_height;
    SetFillStyle(SolidFill, SkyFirst + i);
    // The blend row lies inside the band above; each block is one row taller than its
    // band, and that last row is painted again by the next band.
    Bar(0, band_top - 2, ScreenWidth, band_top - 2);
    Bar(0, band_top, ScreenWidth, band_top + band_height);
  }
  Bar(0, below_bands, ScreenWidth, ScreenHeight);
  SetFillStyle(SolidFill, SkyFirst);
  Bar(0, 0, ScreenWidth, first_band_row - 1);
  // The bands have painted over the progress strip; the step redraws it.
  AdvanceProgress();
}
