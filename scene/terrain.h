// The terrain stage's two companions: one quad handed to the graphics platform, and the
// test whether a quad has a vertex on the screen. RenderTerrain itself is in scene.h.
#pragma once

// Fills the quad of these four screen points, in this order, in the current fill and
// drawing colours; the platform closes the polygon.
void FillQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
// True when at least one of the four points lies on the screen, edges included.
bool QuadOnScreen(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
