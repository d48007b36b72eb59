// The drawing stages of one picture, in palette indices only.
#pragma once

// The 64-band sky gradient; resets SunColor to black.
void DrawSky();
// A sun, or a moon with stars, in entry 255; chooses SunColor.
void DrawSunOrMoon();
// 4 to 18 chains of cloud puffs in the cloud ramp.
void DrawClouds();
// The terrain, row by row from the horizon towards the viewer.
void RenderTerrain();
