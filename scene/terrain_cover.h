// What the terrain's nearer rows will paint over: a floating horizon per screen column,
// built from the nearest row outwards, so that a farther quad whose pixels all lie within it
// need not be rasterized.
#pragma once

#include <array>
#include <cstdint>

#include "platform/screen.h"

// A strip of quads between two curves of screen points, each quad
// {near[i], far[i], far[i - 1], near[i - 1]}, covers in a screen column c every pixel between
// the two curves, both included, as long as the vertical line x = c crosses each curve once
// and misses the strip's two side edges: the strip's boundary then winds once around every
// point between the crossings, so one of its quads does, and the even-odd fill or the
// outline sets that pixel. Strips that follow each other share a curve, so in each column
// they cover one run of rows, from the highest crossing to the lowest.
class TerrainCover {
 public:
  // The columns tested at once; the arrays by column reach one fewer past the screen's
  // width, for the last step.
  static constexpr int ColumnLanes = 4;

  // Rows above `first_row` are never counted as covered.
  explicit TerrainCover(int first_row = 0);

  // Adds the curve of the next farther row, `num_points` points from left to right, as many
  // as every curve before it. From the second curve on, the quads between it and the curve
  // added before it are taken to be drawn after everything that the calls below are asked
  // about next.
  void AddCurve(const PointType* curve, int num_points);

  // Whether every pixel that FillPoly of this quad could write lies within the covered rows.
  // A quad wholly off the screen is not covered.
  bool Covers(const std::array<PointType, 4>& quad) const;
  // The first row from which every pixel that FillPoly of this quad could write lies within
  // the covered rows; INT_MAX when there is none.
  int CoveredFrom(const std::array<PointType, 4>& quad) const;
  // Covers of each quad {near[i], far[i], far[i - 1], near[i - 1]}, 1 <= i < num_points,
  // into covered[i].
  void FindCoveredQuads(const PointType* near, const PointType* far, int num_points,
                        bool* covered) const;

  // The rows top..bottom of column c that the strips cover; top > bottom when none.
  int Top(int column) const { return top_[static_cast<std::size_t>(column)]; }
  int Bottom(int column) const { return bottom_[static_cast<std::size_t>(column)]; }

 private:
  // Where a curve crosses each screen column: a whole row at or below the crossing
  // (ceiling) and one at or above it (floor).
  struct Crossings {
    std::array<int, ScreenWidth> ceiling{};
    std::array<int, ScreenWidth> floor{};
  };
  // Calls take(c, ceiling, floor) for every open column c that the curve's segments from left
  // to right cross, the ends of a segment included.
  template <typename Take>
  void ForEachCrossing(const PointType* curve, int num_points, Take take) const;
  // Whether every pixel that FillPoly of the quad fills from row y on lies within the covered
  // rows, down to `bottom`, the quad's lowest row on the screen.
  bool CoversFrom(const std::array<PointType, 4>& quad, int y, int bottom) const;
  // Whether every pixel of the box lies within the covered rows; the box is not clipped.
  bool CoversBox(int left, int right, int top, int bottom) const;

  int first_row_;
  int curves_added_ = 0;
  int num_points_ = 0;
  // The first curve's crossings, until the second curve makes the first strip.
  Crossings first_curve_;
  std::array<int32_t, ScreenWidth + ColumnLanes - 1> top_;
  std::array<int32_t, ScreenWidth + ColumnLanes - 1> bottom_;
  // A column is open while every strip added so far crossed it: only then does the next
  // strip's run of rows join the column's run. Columns outside first_open_..last_open_,
  // strictly between the first and last x of every curve, are closed whatever open_ says.
  std::array<bool, ScreenWidth> open_;
  int first_open_ = 0;
  int last_open_ = ScreenWidth - 1;
};
