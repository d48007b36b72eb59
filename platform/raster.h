// The rasterizer behind the drawing calls. Every routine takes any int coordinates, clips
// to the screen once at its entry and writes only pixels of the 640 x 480 buffer.
#pragma once

#include <cstdint>

struct PointType;

// Both corners included.
void RasterBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour);
// Even-odd fill of the closed polygon, then its one-pixel outline, every vertex and edge
// pixel set. Repeated points, zero area, either winding and crossing edges are accepted.
void RasterFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                       uint8_t outline);
// Axis-aligned ellipse; a zero radius gives a line or a point; negative radii count as
// their absolute values.
void RasterFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                       uint8_t outline);
