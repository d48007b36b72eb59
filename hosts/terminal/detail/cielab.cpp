/*
 * Turns 8-bit sRGB colours into CIELAB by way of linear light, where distances can be compared; a
 * colour already mixed in linear light enters at LabOfLinear.
 */
#include "hosts/terminal/detail/cielab.h"

#include <array>
#include <cmath>

namespace {

// sRGB components to linear light, for the conversion to CIELAB.
std::array<float, 256> LinearComponents() {
  std::array<float, 256> linear{};
  for (int value = 0; value < 256; ++value) {
    double c = value / 255.0;
    linear[static_cast<std::size_t>(value)] =
        static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return linear;
}

float LabCurve(float t) {
  constexpr float Epsilon = 216.0F / 24389.0F;
  constexpr float Kappa = 24389.0F / 27.0F;
  // The branches meet at Epsilon, (6/29)^3: the cube root gives 6/29 there, and the line (8 + 16)
  // / 116, which is the same.
  return t > Epsilon ? std::cbrt(t) : (Kappa * t + 16.0F) / 116.0F;
}

}  // namespace

float SquaredColourDifference(Lab first, Lab second) {
  float dl = first.lightness - second.lightness;
  float da = first.a - second.a;
  float db = first.b - second.b;
  return dl * dl + da * da + db * db;
}

LinearRgb ToLinear(Rgb colour) {
  // Built at the first call and kept, so a colour costs three lookups and no pow.
  static const std::array<float, 256> linear = LinearComponents();
  return LinearRgb{linear[colour.red], linear[colour.green], linear[colour.blue]};
}

Lab ToLab(Rgb colour) {
  return LabOfLinear(ToLinear(colour));
}

Lab LabOfLinear(LinearRgb colour) {
  float r = colour.red;
  float g = colour.green;
  float b = colour.blue;
  // XYZ relative to the D65 white point.
  float x = (0.4124564F * r + 0.3575761F * g + 0.1804375F * b) / 0.95047F;
  // These weights add up to 1, so white has y = 1 without a division.
  float y = 0.2126729F * r + 0.7151522F * g + 0.0721750F * b;
  float z = (0.0193339F * r + 0.1191920F * g + 0.9503041F * b) / 1.08883F;
  float fx = LabCurve(x);
  float fy = LabCurve(y);
  float fz = LabCurve(z);
  return Lab{116.0F * fy - 16.0F, 500.0F * (fx - fy), 200.0F * (fy - fz)};
}

float ColourDifference(Lab first, Lab second) {
  return std::sqrt(SquaredColourDifference(first, second));
}
