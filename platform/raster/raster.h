// The rasterizer behind the drawing calls. Every routine takes any int coordinates, clips
// to the screen once at its entry and writes only pixels of the 640 x 480 buffer.
// The sample point of pixel (x, y) is the point (x, y) itself.
#pragma once

#include <cstdint>
#include <vector>

struct PointType;

// Both corners included.
void RasterBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour);
// Even-odd fill of the closed polygon, then its one-pixel outline, every vertex and edge
// pixel set. Repeated points, zero area, either winding and crossing edges are accepted.
// Pixel (x, y) is filled when the point (x, y) is inside, an edge counting on the rows
// y0 <= y < y1 and a row's span covering x_left <= x < x_right. An outline edge sets, at
// every position along its major axis, the pixel nearest to the exact line, halves rounded
// up; a line and its reverse set the same pixels.
void RasterFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                       uint8_t outline);
// RasterFillPolygon with the rows below `last_row` left out: every pixel of the rows up to it
// is written as RasterFillPolygon writes it, nothing else.
void RasterFillPolygonAbove(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                            uint8_t outline, int last_row);
// Axis-aligned ellipse: row dy gets the half-width w, the largest with
// w^2 b^2 + dy^2 a^2 <= a^2 b^2; its outline is each row's ends, widened to meet the next
// row outwards. A zero radius gives a line or a point; negative radii count as their
// absolute values.
void RasterFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                       uint8_t outline);

// One write of the rasterizer: columns first..last of a row set to one colour. A single
// pixel store has first == last.
struct RasterWrite {
  int16_t row;
  int16_t first;
  int16_t last;
  uint8_t colour;
  friend bool operator==(const RasterWrite&, const RasterWrite&) = default;
};

// While `writes` is not null, every write the rasterizer makes is appended to it, in the
// order made; null stops the recording. For benchmarks that replay a picture's writes.
void RecordRasterWrites(std::vector<RasterWrite>* writes);
