// The terrain: a height field of sine waves over 201 columns, seen in perspective and drawn
// as one filled quad per grid cell, row by row from the horizon towards the viewer, so that
// nearer quads paint over farther ones. Only one row of screen points is held.
#include "scene/terrain.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "picture/index_map.h"
#include "picture/progress.h"
#include "platform/graphics.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "scene/cosine_levels.h"
#include "scene/scene.h"

namespace {

constexpr int FirstColumn = -100;
constexpr int LastColumn = 100;
constexpr int NumColumns = LastColumn - FirstColumn + 1;
constexpr int FirstRow = -20;  // the farthest row, drawn first
constexpr int LastRow = -254;
// Depth of row z is z + ViewerRow: row -250 is at the viewer and replaced by depth 1.
constexpr int ViewerRow = 250;
constexpr int FocalLength = 250;
constexpr int CentreX = ScreenWidth / 2;
constexpr int CentreY = ScreenHeight / 2;
// The ground lies h + EyeHeight below the eye.
constexpr int EyeHeight = 30;
// Where the row memory starts: the middle of the width, one row below the screen.
constexpr PointType Start{CentreX, ScreenHeight};
// Scales the distance terms of a quad's colour (RowTerms, ComputeColumnTerms).
constexpr double ShadeDivisor = 2.1875;
// Colour sums above the terrain ramp fold back into it: 128 gives 127, 209 gives 46.
constexpr int ColourFold = 2 * TerrainLast + 1;

int Depth(int z) {
  int depth = z + ViewerRow;
  return depth == 0 ? 1 : depth;
}

std::size_t ColumnIndex(int x) {
  return static_cast<std::size_t>(x - FirstColumn);
}

struct RowTerms {
  int z;
  double row_wave;       // row_wave_height_ x sin(z / row_wave_scale_)
  double cross_cos;      // cos(z / cross_wave_scale_z_)
  double row_distance;   // |(z + 51) / ShadeDivisor| / 2
  double stripe_offset;  // (z + 20) / stripe_scale_z_
};

// One terrain while it is drawn: its parameters, the row memory and the per-column terms.
// It lives for one call of RenderTerrain, zeroed at its start.
class Terrain {
 public:
  void Render();

 private:
  // The parameters of one terrain, drawn afresh for every picture.
  int band_scale_;
  int stripe_scale_x_;
  int stripe_scale_z_;
  int cross_wave_height_;
  int cross_wave_scale_z_;
  int cross_wave_scale_x_;
  int column_wave_scale_;
  int row_wave_scale_;
  int row_wave_height_;
  int column_wave_height_;

  // The screen point of each column in the row drawn last, and the left vertex that was in
  // force when that column was drawn. Points of int: at depth 1 a point can reach y = 32,990,
  // beyond 16 bits, and every point is handed to the platform exactly as computed.
  std::array<PointType, NumColumns> previous_row_;
  std::array<PointType, NumColumns> previous_left_;
  // The point of the previous column of the current row.
  PointType left_;
  // The screen point of each column of the row being drawn and the colour of its quad, and
  // the next row's first left vertex.
  std::array<PointType, NumColumns> row_points_;
  std::array<int, NumColumns> row_colours_;
  PointType next_left_;
  int visible_quads_;

  void DrawTerrainParameters() {
    band_scale_ = Random(20) + 18;
    if (Random(10) > 6) band_scale_ += Random(100);
    stripe_scale_x_ = Random(64) + 8;
    stripe_scale_z_ = Random(40) + 160;
    cross_wave_height_ = Random(40) + 25;
    cross_wave_scale_z_ = Random(100) + 28;
    cross_wave_scale_x_ = Random(20) + 6;
    column_wave_scale_ = Random(20) + 6;
    row_wave_scale_ = Random(20) + 6;
    row_wave_height_ = Random(15) + 5;
    column_wave_height_ = Random(15) + 5;
  }

  // The factors of the height and colour that depend on the column alone or the row alone,
  // computed once per column and once per row; each is the same value the whole formula
  // would compute at that point.
  std::array<double, NumColumns> column_wave_;  // column_wave_height_ x sin(x / column_wave_scale_)
  std::array<double, NumColumns>
      cross_wave_column_;  // cross_wave_height_ x sin(x / cross_wave_scale_x_)
  std::array<int, NumColumns> edge_term_;
  std::array<double, NumColumns> column_distance_;  // |(x + 50) / ShadeDivisor| / 2
  std::array<double, NumColumns> stripe_column_;    // x / stripe_scale_x_

  void ComputeColumnTerms() {
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      column_wave_[ColumnIndex(x)] = column_wave_height_ * std::sin(x / double(column_wave_scale_));
      cross_wave_column_[ColumnIndex(x)] =
          cross_wave_height_ * std::sin(x / double(cross_wave_scale_x_));
      edge_term_[ColumnIndex(x)] = Trunc(std::fabs((2 * x) / double(stripe_scale_z_)));
      column_distance_[ColumnIndex(x)] = std::fabs((x + 50) / ShadeDivisor) / 2;
      stripe_column_[ColumnIndex(x)] = x / double(stripe_scale_x_);
    }
  }

  RowTerms ComputeRowTerms(int z) {
    return RowTerms{z, row_wave_height_ * std::sin(z / double(row_wave_scale_)),
                    std::cos(z / double(cross_wave_scale_z_)),
                    std::fabs((z + 51) / ShadeDivisor) / 2, (z + 20) / double(stripe_scale_z_)};
  }

  // Greater h means lower ground.
  int Height(int x, const RowTerms& row) {
    return Trunc(row.row_wave + column_wave_[ColumnIndex(x)] +
                 cross_wave_column_[ColumnIndex(x)] * row.cross_cos);
  }

  PointType Project(int x, const RowTerms& row) {
    int depth = Depth(row.z);
    int height = Height(x, row);
    return PointType{Trunc((x * FocalLength) / double(depth) + CentreX),
                     Trunc(((height + EyeHeight) * FocalLength) / double(depth) + CentreY)};
  }

  // The sum of a distance, a band, an edge and a stripe term; independent of the height.
  // The stripe levels are the row's, asked for column by column.
  int TerrainColour(int x, const RowTerms& row, int band, CosineLevels& stripes) {
    int distance = Trunc(row.row_distance + column_distance_[ColumnIndex(x)]);
    int stripe = stripes.Next(row.stripe_offset + stripe_column_[ColumnIndex(x)]);
    int sum = distance + band + edge_term_[ColumnIndex(x)] + stripe;
    return sum > TerrainLast ? ColourFold - sum : sum;
  }

  // The screen point and colour of every quad of row z, and the first left vertex of the
  // next row. Kept apart from the drawing calls, the divisions of one column's projection
  // overlap the next one's instead of waiting behind each quad's drawing; out of line it
  // measured at least as quick as inlined into DrawRow.
  [[gnu::noinline]] void ComputeRowQuads(int z) {
    const RowTerms row = ComputeRowTerms(z);
    const int band = Trunc(std::sin(z / double(band_scale_)) * 32 + 32);
    CosineLevels stripes(row.stripe_offset + stripe_column_[0], 1.0 / stripe_scale_x_);
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      row_points_[ColumnIndex(x)] = Project(x, row);
      row_colours_[ColumnIndex(x)] = TerrainColour(x, row, band, stripes);
    }
    // The next row's first left vertex is column -100 of the row just before this one (the
    // farther one), so column -100 draws a thin sliver along the terrain's left edge.
    next_left_ = Project(FirstColumn, ComputeRowTerms(z + 1));
  }

  // Draws the 201 quads of row z and moves the row memory on to it.
  void DrawRow(int z) {
    ComputeRowQuads(z);
    visible_quads_ = 0;
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      const std::size_t column = ColumnIndex(x);
      const PointType point = row_points_[column];
      const int colour = row_colours_[column];
      SetFillStyle(SolidFill, colour);
      SetColor(colour);
      // Drawn before it is tested: every quad of a row that is begun goes to the platform.
      const QuadPoints quad = {point, previous_row_[column], previous_left_[column], left_};
      FillQuad(quad);
      if (QuadOnScreen(quad)) ++visible_quads_;
      previous_row_[column] = point;
      previous_left_[column] = left_;
      left_ = point;
    }
    left_ = next_left_;
  }
};

void Terrain::Render() {
  DrawTerrainParameters();
  ComputeColumnTerms();
  previous_row_.fill(Start);
  previous_left_.fill(Start);
  left_ = Start;
  // Each row is drawn in full before its quads are counted, so the first row without a
  // visible quad is painted and shown on the progress bar too; then the stage ends.
  for (int z = FirstRow;; --z) {
    DrawRow(z);
    AdvanceProgress();
    if (visible_quads_ == 0 || z == LastRow) break;
  }
}

}  // namespace

void FillQuad(const QuadPoints& quad) {
  FillPoly(static_cast<int>(quad.size()), quad.data());
}

bool QuadOnScreen(const QuadPoints& quad) {
  return std::any_of(quad.begin(), quad.end(), [](PointType point) {
    return point.x >= 0 && point.x < ScreenWidth && point.y >= 0 && point.y < ScreenHeight;
  });
}

void RenderTerrain() {
  Terrain terrain{};
  terrain.Render();
}
