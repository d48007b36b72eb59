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
  const int base = Random(23) + 30;  // b
  const int red = base + Random(5);
  const int green = base + Random(5);
  const int blue = base + Random(10);
  return DacColor{static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                  static_cast<uint8_t>(blue)};
}

void DrawStars() {
  const int star_count = Random(200) + 3;
  for (int star = 0; star < star_count; ++star) {
    const int x = Random(ScreenWidth);
    const int y = Random(ScreenHeight);
    PutPixel(x, y, SunMoonColour);
  }
}

}  // namespace

DacColor DrawSunOrMoon() {
  int radius = Random(50) + 30;
  if (Random(100) > 50) radius = radius + Random(100);
  const bool sun = Random(100) > 50;
  const DacColor colour = sun ? ChooseSunColor() : ChooseMoonColor();
  SetFillStyle(SolidFill, SunMoonColour);
  SetColor(SunMoonColour);
  // The difference of two draws puts x on a triangle over 1-639, peaking at the centre.
  const int leftward = Random(320);
  const int rightward = Random(320);
  const int x = ScreenWidth / 2 + rightward - leftward;
  const int y = Random(140) + 100;
  FillEllipse(x, y, radius, radius);
  if (!sun) DrawStars();
  return colour;
}
