// The general polygon fill: y-monotone polygons walked in blocks between vertices, any
// other polygon by sorted crossings per row; then the outline. Small quads go to their
// own path.
#include <algorithm>
#include <vector>

#include "platform/raster/lines.h"
#include "platform/raster/sink.h"
#include "platform/raster/small_quads.h"

namespace raster {

namespace {

// The crossing of an edge with successive rows, x = a.x + ceil((y - a.y) dx / dy) for its
// upper end a, stepped without division: x * dy - exact * dy = error, 0 <= error < dy.
struct Crossing {
  int64_t x;
  int64_t error;
  int64_t step;
  int64_t remainder;
  int64_t height;

  void Advance() {
    int64_t straight_error = error - remainder;
    int64_t carried_error = straight_error + height;
    bool carry = straight_error < 0;
    error = carry ? carried_error : straight_error;
    x += step + carry;
  }
};

template <typename T>
void StartAt(Crossing& crossing, PointType a, int64_t dx, int64_t y) {
  T numerator = T{y - a.y} * dx;
  T quotient = CeilDivide(numerator, T{crossing.height});
  crossing.x = a.x + static_cast<int64_t>(quotient);
  crossing.error = static_cast<int64_t>(quotient * crossing.height - numerator);
}

// The edge from its upper end a to its lower end b, on row y, a.y <= y < b.y.
Crossing StartCrossing(PointType a, PointType b, int64_t y, bool small) {
  int64_t dx = int64_t{b.x} - a.x;
  Crossing crossing{a.x, 0, 0, 0, int64_t{b.y} - a.y};
  // An edge that counts on one row only is never stepped: no division for it.
  if (crossing.height == 1 || b.y - y == 1) {
    crossing.step = dx;
  } else if (small) {
    // 32-bit division is the faster one, and small coordinates fit.
    crossing.step = FloorDivide(static_cast<int32_t>(dx), static_cast<int32_t>(crossing.height));
  } else {
    crossing.step = FloorDivide(dx, crossing.height);
  }
  crossing.remainder = dx - crossing.step * crossing.height;
  if (y != a.y) {
    if (small) {
      StartAt<int64_t>(crossing, a, dx, y);
    } else {
      StartAt<Wide>(crossing, a, dx, y);
    }
  }
  return crossing;
}

// Whether y rises from the top vertex once, then falls back to it, around the polygon:
// then every row crosses one edge of each side.
bool IsMonotone(const PointType* points, int num_points, int top) {
  int i = top;
  auto next = [&](int index) { return index + 1 == num_points ? 0 : index + 1; };
  while (next(i) != top && points[next(i)].y >= points[i].y) i = next(i);
  while (next(i) != top && points[next(i)].y <= points[i].y) i = next(i);
  return next(i) == top;
}

// One side of a y-monotone polygon, walked from its top vertex down in the order of the
// points (direction 1) or against it (direction -1).
struct Side {
  const PointType* points;
  int num_points;
  int direction;
  int index;
  int64_t end_y;

  int Next() const {
    int next = index + direction;
    return next == num_points ? 0 : next < 0 ? num_points - 1 : next;
  }

  // Moves to the edge that counts on row y and starts its crossing there.
  Crossing Start(int64_t y, bool small) {
    while (points[Next()].y <= y) index = Next();
    PointType b = points[Next()];
    end_y = b.y;
    return StartCrossing(points[index], b, y, small);
  }
};

// Rows are walked in blocks between vertices, so the inner loop only steps the two
// crossings and writes.
template <typename Sink>
[[gnu::always_inline]] inline void FillMonotone(Sink sink, const PointType* points, int num_points,
                                                int top, int64_t first_row, int64_t last_row,
                                                bool small, uint8_t colour) {
  Side left_side{points, num_points, 1, top, 0};
  Side right_side{points, num_points, -1, top, 0};
  Crossing left = left_side.Start(first_row, small);
  Crossing right = right_side.Start(first_row, small);
  int64_t y = first_row;
  for (;;) {
    int64_t block_end = std::min({left_side.end_y, right_side.end_y, last_row + 1});
    for (; y < block_end; ++y) {
      int64_t from = std::max<int64_t>(std::min(left.x, right.x), 0);
      int64_t to = std::min<int64_t>(std::max(left.x, right.x) - 1, ScreenWidth - 1);
      if (from <= to) sink.Span(y, from, to, colour);
      left.Advance();
      right.Advance();
    }
    if (y > last_row) return;
    if (y == left_side.end_y) left = left_side.Start(y, small);
    if (y == right_side.end_y) right = right_side.Start(y, small);
  }
}

struct Edge {
  PointType upper;
  PointType lower;
  Crossing crossing;
};

// Any polygon: every row's crossings sorted, spans between pairs. The lists keep their
// capacity from call to call, one pair for each thread's machine: they carry nothing from
// one call to the next.
template <typename Sink>
[[gnu::always_inline]] inline void FillGeneral(Sink sink, const PointType* points, int num_points,
                                               int64_t first_row, int64_t last_row, bool small,
                                               uint8_t colour) {
  thread_local std::vector<Edge> edges;
  thread_local std::vector<int64_t> crossings;
  edges.clear();
  for (int i = 0; i < num_points; ++i) {
    PointType a = points[i];
    PointType b = points[i + 1 == num_points ? 0 : i + 1];
    if (a.y > b.y) std::swap(a, b);
    if (a.y == b.y || b.y <= first_row || a.y > last_row) continue;
    edges.push_back({a, b, StartCrossing(a, b, std::max<int64_t>(a.y, first_row), small)});
  }
  for (int64_t y = first_row; y <= last_row; ++y) {
    crossings.clear();
    for (Edge& edge : edges) {
      if (y < edge.upper.y || y >= edge.lower.y) continue;
      crossings.push_back(edge.crossing.x);
      edge.crossing.Advance();
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      ClipSpan(sink, y, crossings[i], crossings[i + 1] - 1, colour);
    }
  }
}

// A quad that FillSmallQuad draws: its box, all on the screen, within SmallSize pixels.
bool IsSmallQuad(int num_points, int left, int right, int top, int bottom) {
  return num_points == 4 && left >= 0 && top >= 0 && right < ScreenWidth && bottom < ScreenHeight &&
         right - left < SmallSize && bottom - top < SmallSize;
}

template <typename Sink>
[[gnu::always_inline]] inline void FillPolygon(Sink sink, const PointType* points, int num_points,
                                               uint8_t fill, uint8_t outline, int left, int right,
                                               int top, int bottom, int top_index,
                                               int64_t last_row_drawn = ScreenHeight - 1) {
  if (IsSmallQuad(num_points, left, right, top, bottom) && last_row_drawn >= bottom) {
    FillSmallQuad(sink, points, left, top, fill, outline);
    return;
  }
  bool small = left >= -SmallCoordinate && right <= SmallCoordinate && top >= -SmallCoordinate &&
               bottom <= SmallCoordinate;
  // No edge counts on the bottom row.
  int64_t first_row = std::max(top, 0);
  int64_t last_row = std::min<int64_t>({int64_t{bottom} - 1, ScreenHeight - 1, last_row_drawn});
  if (first_row <= last_row) {
    if (IsMonotone(points, num_points, top_index)) {
      FillMonotone(sink, points, num_points, top_index, first_row, last_row, small, fill);
    } else {
      FillGeneral(sink, points, num_points, first_row, last_row, small, fill);
    }
  }
  const int64_t outline_rows = std::clamp<int64_t>(last_row_drawn + 1, 0, ScreenHeight);
  for (int i = 0; i < num_points; ++i) {
    DrawLine(sink, points[i], points[i + 1 == num_points ? 0 : i + 1], outline, outline_rows);
  }
}

// The polygons that are not small quads drawn straight into the screen, and every polygon
// while writes are recorded. Kept out of line, so that the small quads, most of a picture's
// polygons, pay neither its stack frame nor its saved registers.
[[gnu::noinline]] void FillOtherPolygon(uint8_t* pixels, const PointType* points, int num_points,
                                        uint8_t fill, uint8_t outline, int left, int right, int top,
                                        int bottom, int top_index,
                                        int64_t last_row_drawn = ScreenHeight - 1) {
  if (std::vector<RasterWrite>* writes = RecordedWrites()) [[unlikely]] {
    FillPolygon(RecordingSink{pixels, writes}, points, num_points, fill, outline, left, right, top,
                bottom, top_index, last_row_drawn);
  } else {
    FillPolygon(PixelSink{pixels}, points, num_points, fill, outline, left, right, top, bottom,
                top_index, last_row_drawn);
  }
}

}  // namespace

}  // namespace raster

namespace {

// A polygon's box and its topmost point.
struct Box {
  int left;
  int right;
  int top;
  int bottom;
  int top_index;

  bool OffScreen() const {
    return right < 0 || left >= ScreenWidth || bottom < 0 || top >= ScreenHeight;
  }
};

[[gnu::always_inline]] inline Box BoxOf(const PointType* points, int num_points) {
  Box box{points[0].x, points[0].x, points[0].y, points[0].y, 0};
  for (int i = 1; i < num_points; ++i) {
    box.left = std::min(box.left, points[i].x);
    box.right = std::max(box.right, points[i].x);
    if (points[i].y < box.top) {
      box.top = points[i].y;
      box.top_index = i;
    }
    box.bottom = std::max(box.bottom, points[i].y);
  }
  return box;
}

}  // namespace

void RasterFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                       uint8_t outline) {
  const Box box = BoxOf(points, num_points);
  if (box.OffScreen()) return;
  if (raster::IsSmallQuad(num_points, box.left, box.right, box.top, box.bottom) &&
      raster::RecordedWrites() == nullptr) [[likely]] {
    raster::FillSmallQuad(raster::PixelSink{pixels}, points, box.left, box.top, fill, outline);
    return;
  }
  raster::FillOtherPolygon(pixels, points, num_points, fill, outline, box.left, box.right, box.top,
                           box.bottom, box.top_index);
}

void RasterFillPolygonAbove(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                            uint8_t outline, int last_row) {
  const Box box = BoxOf(points, num_points);
  if (box.OffScreen()) return;
  raster::FillOtherPolygon(pixels, points, num_points, fill, outline, box.left, box.right, box.top,
                           box.bottom, box.top_index, last_row);
}
