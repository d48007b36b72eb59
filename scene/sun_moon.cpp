// The sun-or-moon stage: one disc in entry 255, a moon with single-pixel stars, and the
// disc's colour, which the palette loads into entry 255 on every recolouring.
#include <cstdint>

#include "picture/index_map.h"
#include "platform/graphics.h"
#include "platform/random.h"
#include "scene/scene.h"

namespace {

DacColor ChooseSunColor() {
  const int red = Random(13) + 50;
  const int green = Random(33) + 30;
  const int blue = Random(33) + 30;
  return DacColor{static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                  static_cast<uint8_t>(blue)};
}

// A pale grey with a slightly bluer tint: all components near one base b.
DacColor ChooseMoonColor() {
  const int b = Random(23) + 30;
  const int red = b + Random(5);
  const int green = b + Random(5);
  const int blue = b + Random(10);
  return DacColor{static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                  static_cast<uint8_t>(blue)};
}

void DrawStars() {
  const int m = Random(200) + 3;
  for (int star = 0; star < m; ++star) {
    const int px = Random(ScreenWidth);
    const int py = Random(ScreenHeight);
    PutPixel(px, py, SunMoonColour);
  }
}

}  // namespace

DacColor DrawSunOrMoon() {
  int r = Random(50) + 30;
  if (Random(100) > 50) r = r + Random(100);
  const bool sun = Random(100) > 50;
  const DacColor colour = sun ? ChooseSunColor() : ChooseMoonColor();
  SetFillStyle(SolidFill, SunMoonColour);
  SetColor(SunMoonColour);
  // The difference of two draws puts x on a triangle over 1-639, peaking at the centre.
  const int p = Random(320);
  const int q = Random(320);
  const int x = ScreenWidth / 2 + q - p;
  const int y = Random(140) + 100;
  FillEllipse(x, y, r, r);
  if (!sun) DrawStars();
  return colour;
}
