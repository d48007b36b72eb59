// The drawing stages of one picture, in palette indices only.
#pragma once

#include "platform/screen.h"

// The 64-band sky gradient.
void DrawSky();
// A sun, or a moon with stars, in entry 255; returns the disc's colour, which the palette
// loads into entry 255.
DacColor DrawSunOrMoon();
// 4 to 18 chains of cloud puffs in the cloud ramp.
void DrawClouds();
// The terrain, row by row from the horizon towards the viewer.
void RenderTerrain();
