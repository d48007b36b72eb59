#include "tests/platform/reference_raster.h"

#include <algorithm>
#include <cstdlib>

namespace {

__extension__ using Wide = __int128;

// Calls `decide(x, y)` for every pixel of the shape's box (both corners included) that lies
// in `box` and stores the colour it answers, unless it answers -1.
template <typename Decide>
void ForEachPixel(uint8_t* pixels, ReferenceBox box, int64_t left, int64_t top, int64_t right,
                  int64_t bottom, Decide decide) {
  left = std::max<int64_t>({left, 0, box.left});
  top = std::max<int64_t>({top, 0, box.top});
  right = std::min<int64_t>({right, ScreenWidth - 1, box.right});
  bottom = std::min<int64_t>({bottom, ScreenHeight - 1, box.bottom});
  for (int64_t y = top; y <= bottom; ++y) {
    for (int64_t x = left; x <= right; ++x) {
      int colour = decide(x, y);
      if (colour >= 0) pixels[y * ScreenWidth + x] = static_cast<uint8_t>(colour);
    }
  }
}

// The even-odd rule at the point (x, y): an edge from its upper end a to its lower end b
// counts on rows a.y <= y < b.y when the point lies on or to the right of it.
bool InsidePolygon(const PointType* points, int num_points, int64_t x, int64_t y) {
  bool inside = false;
  for (int i = 0; i < num_points; ++i) {
    PointType a = points[i];
    PointType b = points[(i + 1) % num_points];
    if (a.y > b.y) std::swap(a, b);
    if (y < a.y || y >= b.y) continue;
    if (Wide{x - a.x} * (int64_t{b.y} - a.y) >= Wide{y - a.y} * (int64_t{b.x} - a.x)) {
      inside = !inside;
    }
  }
  return inside;
}

// The line rule: x is the major axis when |dx| >= |dy|, else y. At every major position
// from one end to the other the pixel whose minor coordinate v is nearest to the exact
// line is set, halves rounded up, measured from the end with the smaller major
// coordinate: v - 1/2 <= exact < v + 1/2.
bool OnLine(PointType a, PointType b, int64_t x, int64_t y) {
  if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x) || y < std::min(a.y, b.y) ||
      y > std::max(a.y, b.y)) {
    return false;
  }
  int64_t dx = int64_t{b.x} - a.x;
  int64_t dy = int64_t{b.y} - a.y;
  if (dx == 0 && dy == 0) return true;
  bool x_major = std::llabs(dx) >= std::llabs(dy);
  int64_t u = x_major ? x : y;
  int64_t v = x_major ? y : x;
  int64_t u0 = x_major ? a.x : a.y;
  int64_t v0 = x_major ? a.y : a.x;
  int64_t du = x_major ? dx : dy;
  int64_t dv = x_major ? dy : dx;
  if (du < 0) {
    u0 += du;
    v0 += dv;
    du = -du;
    dv = -dv;
  }
  // Everything times 2 du: 2 du (exact - v0) = 2 (u - u0) dv.
  Wide twice_exact = Wide{2} * (u - u0) * dv;
  return Wide{2 * (v - v0) - 1} * du <= twice_exact && twice_exact < Wide{2 * (v - v0) + 1} * du;
}

// Whether (dx, dy) lies in the ellipse of half-axes a and b: dx^2 b^2 + dy^2 a^2 <= a^2 b^2,
// or, when b is 0, on the segment |dx| <= a of its middle row.
bool InsideEllipse(int64_t a, int64_t b, int64_t dx, int64_t dy) {
  if (std::llabs(dy) > b) return false;
  if (b == 0) return std::llabs(dx) <= a;
  return Wide{dx} * dx * b * b + Wide{dy} * dy * a * a <= Wide{a} * a * b * b;
}

// The bounding box of the points, both corners included.
void Bounds(const PointType* points, int num_points, int& left, int& top, int& right, int& bottom) {
  left = right = points[0].x;
  top = bottom = points[0].y;
  for (int i = 1; i < num_points; ++i) {
    left = std::min(left, points[i].x);
    right = std::max(right, points[i].x);
    top = std::min(top, points[i].y);
    bottom = std::max(bottom, points[i].y);
  }
}

}  // namespace

void ReferenceBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour,
                  ReferenceBox box) {
  ForEachPixel(pixels, box, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
               [&](int64_t, int64_t) { return int{colour}; });
}

void ReferencePolygonInterior(uint8_t* pixels, const PointType* points, int num_points,
                              uint8_t colour, ReferenceBox box) {
  int left, top, right, bottom;
  Bounds(points, num_points, left, top, right, bottom);
  ForEachPixel(pixels, box, left, top, right, bottom, [&](int64_t x, int64_t y) {
    return InsidePolygon(points, num_points, x, y) ? int{colour} : -1;
  });
}

void ReferenceFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                          uint8_t outline, ReferenceBox box) {
  ReferencePolygonInterior(pixels, points, num_points, fill, box);
  int left, top, right, bottom;
  Bounds(points, num_points, left, top, right, bottom);
  ForEachPixel(pixels, box, left, top, right, bottom, [&](int64_t x, int64_t y) {
    for (int i = 0; i < num_points; ++i) {
      if (OnLine(points[i], points[(i + 1) % num_points], x, y)) return int{outline};
    }
    return -1;
  });
}

// An inside pixel is on the outline when its outward neighbour in its row or in its
// column lies outside.
void ReferenceFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                          uint8_t outline, ReferenceBox box) {
  int64_t a = std::llabs(int64_t{x_radius});
  int64_t b = std::llabs(int64_t{y_radius});
  ForEachPixel(pixels, box, x - a, y - b, x + a, y + b, [&](int64_t px, int64_t py) {
    int64_t dx = std::llabs(px - x);
    int64_t dy = std::llabs(py - y);
    if (!InsideEllipse(a, b, dx, dy)) return -1;
    bool edge = !InsideEllipse(a, b, dx + 1, dy) || !InsideEllipse(a, b, dx, dy + 1);
    return int{edge ? outline : fill};
  });
}
