// Colours in CIELAB (D65), where distances follow how different colours look, and their
// difference: what the terminal host's colour choices measure by.
#pragma once

#include "platform/rgb.h"

// A colour in CIELAB (D65), where distances follow how different colours look.
struct Lab {
  float lightness;
  float a;
  float b;
};
// A colour in linear light (sRGB primaries, components 0 to 1), where colours mix as light
// does: what a pattern of two colours looks like from afar is their average here.
struct LinearRgb {
  float red;
  float green;
  float blue;
};
LinearRgb ToLinear(Rgb colour);
Lab LabOfLinear(LinearRgb colour);
Lab ToLab(Rgb colour);
// The CIE76 colour difference: the distance in CIELAB; and its square, which orders alike.
float ColourDifference(Lab first, Lab second);
float SquaredColourDifference(Lab first, Lab second);
