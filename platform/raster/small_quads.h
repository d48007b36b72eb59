// Quads that fit in 8 x 8 pixels, most of a picture's terrain. Their fill and outline are
// found as row masks, one byte a row, from tables of every short edge, and each row is
// written as one word: the set-up of four lines and two chains costs more than such a
// quad's few pixels. Defined here so that the polygon fill inlines it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/raster/sink.h"

namespace raster {

constexpr int SmallSize = 8;

namespace small_quads {

inline constexpr int SmallReach = SmallSize - 1;
inline constexpr int SmallSpan = 2 * SmallReach + 1;

// Masks of an edge (dx, dy), |dx|, |dy| <= 7, in the frame of its bounding box: bit
// 8 r + c is column c of row r.
struct EdgeMasks {
  // The outline's pixels, by the rule of DrawLine.
  uint64_t outline;
  // For each row the edge counts on, the columns left of its crossing: the even-odd fill
  // of a row is the exclusive or of these over all edges, taken from the box's left.
  uint64_t fill;
};

inline constexpr int64_t FloorOf(int64_t numerator, int64_t divisor) {
  return numerator / divisor - (numerator % divisor < 0 ? 1 : 0);
}

inline constexpr EdgeMasks MasksOf(int64_t dx, int64_t dy) {
  int64_t left = std::min<int64_t>(0, dx);
  int64_t top = std::min<int64_t>(0, dy);
  auto bit = [&](int64_t x, int64_t y) { return uint64_t{1} << ((y - top) * 8 + (x - left)); };
  EdgeMasks masks{0, 0};
  bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int64_t du = x_major ? dx : dy;
  int64_t dv = x_major ? dy : dx;
  int64_t u0 = 0;
  int64_t v0 = 0;
  if (du < 0) {
    u0 = du;
    v0 = dv;
    du = -du;
    dv = -dv;
  }
  if (du == 0) {
    masks.outline = bit(0, 0);
  } else {
    for (int64_t t = 0; t <= du; ++t) {
      int64_t v = v0 + FloorOf(2 * t * dv + du, 2 * du);
      masks.outline |= x_major ? bit(u0 + t, v) : bit(v, u0 + t);
    }
  }
  // From the upper end: x = ceil(row dx / height) on rows 0 .. height - 1.
  int64_t height = dy < 0 ? -dy : dy;
  int64_t upper_x = dy < 0 ? dx : 0;
  int64_t run = dy < 0 ? -dx : dx;
  for (int64_t row = 0; row < height; ++row) {
    int64_t x = upper_x - FloorOf(-row * run, height);
    masks.fill |= ((uint64_t{1} << (x - left)) - 1) << (row * 8);
  }
  return masks;
}

struct SmallEdgeTable {
  EdgeMasks masks[SmallSpan * SmallSpan];
  // One bit in column 0 of rows 0 .. h - 1.
  uint64_t row_ones[SmallSize];
};

inline constexpr SmallEdgeTable MakeSmallEdgeTable() {
  SmallEdgeTable table{};
  for (int64_t dx = -SmallReach; dx <= SmallReach; ++dx) {
    for (int64_t dy = -SmallReach; dy <= SmallReach; ++dy) {
      table.masks[(dx + SmallReach) * SmallSpan + dy + SmallReach] = MasksOf(dx, dy);
    }
  }
  for (int h = 1; h < SmallSize; ++h) table.row_ones[h] = table.row_ones[h - 1] << 8 | 1;
  return table;
}

inline constexpr SmallEdgeTable SmallEdges = MakeSmallEdgeTable();

}  // namespace small_quads

// A quad whose box is at most SmallSize x SmallSize pixels, all on the screen; left, top is
// the box's corner. Writes row by row the fill's pixels, then the outline's over them.
template <typename Sink>
[[gnu::always_inline]] inline void FillSmallQuad(Sink sink, const PointType* points, int left,
                                                 int top, uint8_t fill, uint8_t outline) {
  using namespace small_quads;
  uint64_t fill_mask = 0;
  uint64_t outline_mask = 0;
  for (int i = 0; i < 4; ++i) {
    PointType a = points[i];
    PointType b = points[i == 3 ? 0 : i + 1];
    int dx = b.x - a.x;
    int dy = b.y - a.y;
    const EdgeMasks& masks = SmallEdges.masks[(dx + SmallReach) * SmallSpan + dy + SmallReach];
    int column = std::min(a.x, b.x) - left;
    int shift = (std::min(a.y, b.y) - top) * 8 + column;
    outline_mask |= masks.outline << shift;
    // The columns left of the edge's box, on its rows, complete its part of the fill.
    uint64_t before = SmallEdges.row_ones[dy < 0 ? -dy : dy] * ((1u << column) - 1);
    fill_mask ^= (masks.fill << shift) ^ (before << (shift - column));
  }
  fill_mask &= ~outline_mask;
  // The eight columns written per row stay inside the row: a box at the right edge moves
  // its masks right instead. No mask bit crosses into the next row, because columns right
  // of the box are clear.
  int first_column = std::min(left, ScreenWidth - SmallSize);
  fill_mask <<= left - first_column;
  outline_mask <<= left - first_column;
  uint8_t* row = sink.pixels + int64_t{top} * ScreenWidth + first_column;
  for (; (fill_mask | outline_mask) != 0; row += ScreenWidth) {
    sink.MaskedRow(row, static_cast<uint8_t>(fill_mask), fill, static_cast<uint8_t>(outline_mask),
                   outline);
    fill_mask >>= 8;
    outline_mask >>= 8;
  }
}

}  // namespace raster
