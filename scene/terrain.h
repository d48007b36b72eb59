// The terrain stage's two companions: one quad handed to the graphics platform, and the
// test whether a quad has a vertex on the screen; and the stage drawn with every quad
// rasterized, to compare with. RenderTerrain itself is in scene.h.
#pragma once

#include <array>

#include "platform/screen.h"

// A quad's four screen points, in drawing order.
using QuadPoints = std::array<PointType, 4>;

// Fills the quad of these four screen points, in this order, in the current fill and
// drawing colours; the platform closes the polygon.
void FillQuad(const QuadPoints& quad);
// True when at least one of the four points lies on the screen, edges included.
bool QuadOnScreen(const QuadPoints& quad);

// The terrain as RenderTerrain draws it, the same calls and draws, but with every quad
// rasterized, also those that nearer rows paint over entirely, which RenderTerrain leaves
// out: the reference that the tests and benchmarks compare it with.
void RenderTerrainFillingEveryQuad();
