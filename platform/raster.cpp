// A plain scanline rasterizer: each row of the screen that a shape covers is intersected
// with the shape exactly, in integer arithmetic, so no work is spent off the screen.
// The sample point of pixel (x, y) is the point (x, y) itself.
#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics.h"

namespace {

__extension__ using Wide = __int128;

int64_t FloorDivide(Wide numerator, Wide denominator) {
  Wide quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return static_cast<int64_t>(quotient);
}

int64_t CeilDivide(Wide numerator, Wide denominator) {
  return -FloorDivide(-numerator, denominator);
}

void Plot(uint8_t* pixels, int64_t x, int64_t y, uint8_t colour) {
  if (x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight) {
    pixels[y * ScreenWidth + x] = colour;
  }
}

// Writes columns first..last of row y, clipped to the screen.
void Span(uint8_t* pixels, int64_t y, int64_t first, int64_t last, uint8_t colour) {
  if (y < 0 || y >= ScreenHeight) return;
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, ScreenWidth - 1);
  if (first > last) return;
  std::memset(pixels + y * ScreenWidth + first, colour, static_cast<std::size_t>(last - first + 1));
}

// The line rule: along the major axis every position from one end to the other gets the
// pixel whose minor coordinate is nearest to the exact line, halves rounded up. The ends
// are ordered first, so a line and its reverse set the same pixels.
void Line(uint8_t* pixels, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint8_t colour) {
  int64_t dx = x1 - x0;
  int64_t dy = y1 - y0;
  if (dx == 0 && dy == 0) {
    Plot(pixels, x0, y0, colour);
    return;
  }
  if (std::llabs(dx) >= std::llabs(dy)) {
    if (dx < 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    int64_t first = std::max<int64_t>(x0, 0);
    int64_t last = std::min<int64_t>(x1, ScreenWidth - 1);
    for (int64_t x = first; x <= last; ++x) {
      int64_t y = y0 + FloorDivide(Wide{2} * (x - x0) * dy + dx, Wide{2} * dx);
      Plot(pixels, x, y, colour);
    }
  } else {
    if (dy < 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    int64_t first = std::max<int64_t>(y0, 0);
    int64_t last = std::min<int64_t>(y1, ScreenHeight - 1);
    for (int64_t y = first; y <= last; ++y) {
      int64_t x = x0 + FloorDivide(Wide{2} * (y - y0) * dx + dy, Wide{2} * dy);
      Plot(pixels, x, y, colour);
    }
  }
}

// Largest w >= 0 with w^2 b^2 + dy^2 a^2 <= a^2 b^2: the half-width of row dy.
int64_t HalfWidth(int64_t a, int64_t b, int64_t dy) {
  if (b == 0) return a;
  Wide limit = Wide{a} * a * b * b - Wide{dy} * dy * a * a;
  double ratio = static_cast<double>(dy) / static_cast<double>(b);
  auto w = static_cast<int64_t>(static_cast<double>(a) * std::sqrt(std::max(0.0, 1.0 - ratio * ratio)));
  while (w > 0 && Wide{w} * w * b * b > limit) --w;
  while (Wide{w + 1} * (w + 1) * b * b <= limit) ++w;
  return w;
}

}  // namespace

void RasterBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour) {
  int left = std::max(std::min(x1, x2), 0);
  int right = std::min(std::max(x1, x2), ScreenWidth - 1);
  int top = std::max(std::min(y1, y2), 0);
  int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
  for (int y = top; y <= bottom; ++y) Span(pixels, y, left, right, colour);
}

// Fills pixel (x, y) when the point (x, y) is inside by the even-odd rule; an edge counts
// on rows y0 <= y < y1, and a span covers x_left <= x < x_right.
void RasterFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                       uint8_t outline) {
  int64_t top = points[0].y;
  int64_t bottom = points[0].y;
  for (int i = 1; i < num_points; ++i) {
    top = std::min<int64_t>(top, points[i].y);
    bottom = std::max<int64_t>(bottom, points[i].y);
  }
  top = std::max<int64_t>(top, 0);
  bottom = std::min<int64_t>(bottom, ScreenHeight - 1);
  std::vector<int64_t> crossings;
  for (int64_t y = top; y <= bottom; ++y) {
    crossings.clear();
    for (int i = 0; i < num_points; ++i) {
      PointType a = points[i];
      PointType b = points[(i + 1) % num_points];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      if (y < a.y || y >= b.y) continue;
      crossings.push_back(
          a.x + CeilDivide(Wide{y - a.y} * (int64_t{b.x} - a.x), int64_t{b.y} - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      Span(pixels, y, crossings[i], crossings[i + 1] - 1, fill);
    }
  }
  for (int i = 0; i < num_points; ++i) {
    const PointType& a = points[i];
    const PointType& b = points[(i + 1) % num_points];
    Line(pixels, a.x, a.y, b.x, b.y, outline);
  }
}

void RasterFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                       uint8_t outline) {
  int64_t a = std::llabs(int64_t{x_radius});
  int64_t b = std::llabs(int64_t{y_radius});
  int64_t first = std::max<int64_t>(-b, -int64_t{y});
  int64_t last = std::min<int64_t>(b, ScreenHeight - 1 - int64_t{y});
  for (int64_t dy = first; dy <= last; ++dy) {
    int64_t row = y + dy;
    int64_t w = HalfWidth(a, b, dy);
    Span(pixels, row, x - w, x + w, fill);
    // The outline: the row's ends, widened to meet the next row outwards, so it is closed.
    int64_t outer = std::llabs(dy) == b ? -1 : HalfWidth(a, b, std::llabs(dy) + 1);
    int64_t inner = std::min(w, outer + 1);
    Span(pixels, row, x + inner, x + w, outline);
    Span(pixels, row, x - w, x - inner, outline);
  }
}
