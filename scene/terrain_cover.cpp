// The terrain's floating horizon: for each screen column the run of rows that the nearer
// rows' strips of quads will paint over. A far row has some 200 quads of a few pixels each,
// so finding and testing the runs must cost much less than drawing the quads.
#include "scene/terrain_cover.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

TerrainCover::TerrainCover(int first_row) : first_row_(first_row) {
  top_.fill(INT_MAX);
  bottom_.fill(INT_MIN);
  open_.fill(true);
}

// A point's column is crossed at the point's row. Between two points the crossings are
// bounded by the two points' rows: taking those bounds instead of the exact rows costs the
// terrain a third of a percent of its covered quads, and needs no division. A curve's first
// and last columns are never open.
template <typename Take>
void TerrainCover::ForEachCrossing(const PointType* curve, int num_points, Take take) const {
  const auto open = [this](int64_t c) {
    return c >= first_open_ && c <= last_open_ && open_[static_cast<std::size_t>(c)];
  };
  for (int i = 1; i < num_points; ++i) {
    const PointType a = curve[i - 1];
    const PointType b = curve[i];
    if (open(b.x)) take(b.x, b.y, b.y);
    const int64_t span = int64_t{b.x} - a.x;
    if (span == 2) {
      if (open(a.x + 1)) take(a.x + 1, std::max(a.y, b.y), std::min(a.y, b.y));
    } else if (span > 2) {
      for (int c = std::max(a.x + 1, first_open_); c <= std::min(b.x - 1, last_open_); ++c) {
        if (open_[static_cast<std::size_t>(c)]) take(c, std::max(a.y, b.y), std::min(a.y, b.y));
      }
    }
  }
}

// A strip covers a column when the line through it crosses both curves once and passes
// strictly between the side edges, which join the curves' first points and their last. A
// column of a curve that runs straight down or back to the left there meets it more than
// once or along a stretch, and closes; every other column strictly between its first and
// last point meets it once. A column that joins this strip was crossed by the nearer curve
// when that curve made the strip before, so only the new curve's crossings join its run.
void TerrainCover::AddCurve(const PointType* curve, int num_points) {
  assert(num_points >= 2 && (curves_added_ == 0 || num_points == num_points_));
  num_points_ = num_points;
  first_open_ = static_cast<int>(std::max<int64_t>(first_open_, int64_t{curve[0].x} + 1));
  last_open_ =
      static_cast<int>(std::min<int64_t>(last_open_, int64_t{curve[num_points - 1].x} - 1));
  for (int i = 1; i < num_points; ++i) {
    const PointType a = curve[i - 1];
    const PointType b = curve[i];
    if (b.x > a.x) continue;
    for (int c = std::max(b.x, first_open_); c <= std::min(a.x, last_open_); ++c) {
      open_[static_cast<std::size_t>(c)] = false;
    }
  }
  const auto join = [this](int c, int ceiling, int floor) {
    const auto i = static_cast<std::size_t>(c);
    top_[i] = std::min(top_[i], ceiling);
    bottom_[i] = std::max(bottom_[i], floor);
  };
  if (++curves_added_ == 1) {
    ForEachCrossing(curve, num_points, [this](int c, int ceiling, int floor) {
      first_curve_.ceiling[static_cast<std::size_t>(c)] = ceiling;
      first_curve_.floor[static_cast<std::size_t>(c)] = floor;
    });
    return;
  }
  ForEachCrossing(curve, num_points, join);
  if (curves_added_ == 2) {
    for (int c = first_open_; c <= last_open_; ++c) {
      const auto i = static_cast<std::size_t>(c);
      if (open_[i]) join(c, first_curve_.ceiling[i], first_curve_.floor[i]);
    }
  }
}

namespace {

// Four columns at a time, in the compilers' vector extension (scalar code where the target
// has no vector unit): a far row's quads span a few columns each, and testing them one
// branch at a time costs more than testing four at once.
constexpr int Lanes = TerrainCover::ColumnLanes;
using Lane = int32_t __attribute__((vector_size(Lanes * sizeof(int32_t))));

Lane LoadLane(const int32_t* columns) {
  Lane lane;
  std::memcpy(&lane, columns, sizeof lane);
  return lane;
}

}  // namespace

// FillPoly writes only within the box of a polygon's points.
[[gnu::always_inline]] inline bool TerrainCover::CoversBox(int left, int right, int top,
                                                           int bottom) const {
  if (top < first_row_ || top >= ScreenHeight) return false;
  left = std::max(left, 0);
  right = std::min(right, ScreenWidth - 1);
  bottom = std::min(bottom, ScreenHeight - 1);
  if (left > right) return false;
  constexpr Lane Offsets = {0, 1, 2, 3};
  Lane missed = {};
  for (int c = left; c <= right; c += Lanes) {
    const auto i = static_cast<std::size_t>(c);
    missed |=
        (Offsets + c <= right) & ((LoadLane(&top_[i]) > top) | (LoadLane(&bottom_[i]) < bottom));
  }
  return (missed[0] | missed[1] | missed[2] | missed[3]) == 0;
}

bool TerrainCover::Covers(const std::array<PointType, 4>& quad) const {
  int left = quad[0].x;
  int right = quad[0].x;
  int top = quad[0].y;
  int bottom = quad[0].y;
  for (const PointType& point : quad) {
    left = std::min(left, point.x);
    right = std::max(right, point.x);
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
  }
  return CoversBox(left, right, top, bottom);
}

// FillPoly fills a pixel only where its point lies inside the quad, and sets an outline pixel
// within half a pixel of the edge along the edge's major axis; so what it writes from row y
// on lies in the columns of the part of the quad at or below row y - 1, one more either
// side. That part's columns are those of its vertices and of its edges' crossings with row
// y - 1. A band that is covered stays covered when it starts lower, so the first row is
// found by halving.
bool TerrainCover::CoversFrom(const std::array<PointType, 4>& quad, int y, int bottom) const {
  const int64_t reach = int64_t{y} - 1;
  int64_t left = INT64_MAX;
  int64_t right = INT64_MIN;
  for (std::size_t i = 0; i < quad.size(); ++i) {
    const PointType a = quad[i];
    const PointType b = quad[(i + 1) % quad.size()];
    if (a.y >= reach) {
      left = std::min<int64_t>(left, a.x);
      right = std::max<int64_t>(right, a.x);
    }
    if ((a.y < reach) != (b.y < reach)) {
      // The crossing lies within a pixel of the truncated quotient. The product of two
      // differences of ints can need more than 64 bits; a terrain's never does.
      __extension__ using Wide = __int128;
      const int64_t down = reach - a.y;
      const int64_t across = int64_t{b.x} - a.x;
      const int64_t rise = int64_t{b.y} - a.y;
      constexpr int64_t Half = int64_t{1} << 31;
      const int64_t quotient = std::llabs(down) < Half && std::llabs(across) < Half
                                   ? down * across / rise
                                   : static_cast<int64_t>(Wide{down} * across / rise);
      left = std::min<int64_t>(left, a.x + quotient - 1);
      right = std::max<int64_t>(right, a.x + quotient + 1);
    }
  }
  left -= 1;
  right += 1;
  const int first = static_cast<int>(std::max<int64_t>(left, 0));
  const int last = static_cast<int>(std::min<int64_t>(right, ScreenWidth - 1));
  for (int c = first; c <= last; ++c) {
    const auto i = static_cast<std::size_t>(c);
    if (top_[i] > y || bottom_[i] < bottom) return false;
  }
  return true;
}

int TerrainCover::CoveredFrom(const std::array<PointType, 4>& quad) const {
  int top = quad[0].y;
  int bottom = quad[0].y;
  for (const PointType& point : quad) {
    top = std::min(top, point.y);
    bottom = std::max(bottom, point.y);
  }
  bottom = std::min(bottom, ScreenHeight - 1);
  int low = std::max(top, first_row_);
  int high = bottom;
  if (low > high || !CoversFrom(quad, high, bottom)) return INT_MAX;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (CoversFrom(quad, middle, bottom)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return high;
}

// A quad's box is the union of the boxes of its two pairs of points, near[i - 1] with
// far[i - 1] and near[i] with far[i], and each pair serves two quads.
void TerrainCover::FindCoveredQuads(const PointType* near, const PointType* far, int num_points,
                                    bool* covered) const {
  int left = std::min(near[0].x, far[0].x);
  int right = std::max(near[0].x, far[0].x);
  int top = std::min(near[0].y, far[0].y);
  int bottom = std::max(near[0].y, far[0].y);
  for (int i = 1; i < num_points; ++i) {
    const int pair_left = std::min(near[i].x, far[i].x);
    const int pair_right = std::max(near[i].x, far[i].x);
    const int pair_top = std::min(near[i].y, far[i].y);
    const int pair_bottom = std::max(near[i].y, far[i].y);
    covered[i] = CoversBox(std::min(left, pair_left), std::max(right, pair_right),
                           std::min(top, pair_top), std::max(bottom, pair_bottom));
    left = pair_left;
    right = pair_right;
    top = pair_top;
    bottom = pair_bottom;
  }
}
