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
Lab ToLab(Rgb colour);
// The CIE76 colour difference: the distance in CIELAB; and its square, which orders alike.
float ColourDifference(Lab first, Lab second);
float SquaredColourDifference(Lab first, Lab second);
