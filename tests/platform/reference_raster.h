// A slow reference for the rasterizer: every pixel of a shape's bounding box, clipped to
// the screen, is decided on its own by the drawing rules at its sample point (x, y).
// The tests compare the fast rasterizer with it pixel for pixel. Each call decides only the
// pixels inside `box` (both corners included, on the screen), so a large shape can be
// checked in a part of it.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

struct ReferenceBox {
  int left;
  int top;
  int right;
  int bottom;
};
constexpr ReferenceBox WholeScreen{0, 0, ScreenWidth - 1, ScreenHeight - 1};

void ReferenceBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour,
                  ReferenceBox box = WholeScreen);
// The even-odd fill alone, without the outline.
void ReferencePolygonInterior(uint8_t* pixels, const PointType* points, int num_points,
                              uint8_t colour, ReferenceBox box = WholeScreen);
// The fill, then the outline over it.
void ReferenceFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                          uint8_t outline, ReferenceBox box = WholeScreen);
void ReferenceFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                          uint8_t outline, ReferenceBox box = WholeScreen);
