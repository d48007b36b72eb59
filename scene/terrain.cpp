// The terrain: a height field of sine waves over 201 columns, seen in perspective and drawn
// as one filled quad per grid cell, row by row from the horizon towards the viewer, so that
// nearer quads paint over farther ones. Every row's screen points are found before the first
// quad is drawn, so that a quad which the nearer rows will paint over entirely is handed to
// the platform without being rasterized.
#include "scene/terrain.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/index_map.h"
#include "picture/progress.h"
#include "platform/graphics.h"
#include "platform/numbers.h"
#include "platform/random.h"
#include "scene/cosine_levels.h"
#include "scene/scene.h"
#include "scene/terrain_cover.h"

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

// Where the grid of a drawing keeps each row: slot 0 holds the row memory's start, a row
// of Start points, and slot s the row FirstRow + 1 - s; the slot after row LastRow takes the
// left vertex found after it.
constexpr int NumSlots = FirstRow - LastRow + 3;

int SlotOfRow(int z) {
  return FirstRow + 1 - z;
}

int RowOfSlot(int slot) {
  return FirstRow + 1 - slot;
}

// One row of the grid: its screen points, the colours of its quads, the left vertex in force
// at its column -100, and which of its quads the nearer rows paint over entirely.
struct GridRow {
  std::array<PointType, NumColumns> points;
  std::array<uint8_t, NumColumns> colours;
  std::array<bool, NumColumns> covered;
  // Of a quad not covered, the last row to rasterize, below which the nearer rows paint
  // everything it would; INT_MAX for all of it.
  std::array<int, NumColumns> last_row;
  PointType first_left;
};

// Every row of one drawing, kept for each thread as the polygon fill's lists are: nothing is
// read before it is written for the drawing.
std::vector<GridRow>& Grid() {
  thread_local std::vector<GridRow> grid(NumSlots);
  return grid;
}

struct RowTerms {
  int z;
  double row_wave;       // row_wave_height_ x sin(z / row_wave_scale_)
  double cross_cos;      // cos(z / cross_wave_scale_z_)
  double row_distance;   // |(z + 51) / ShadeDivisor| / 2
  double stripe_offset;  // (z + 20) / stripe_scale_z_
};

// One terrain while it is drawn: its parameters, the per-column terms and the grid of its
// rows. It lives for one call of RenderTerrain, zeroed at its start.
class Terrain {
 public:
  // With `skip_covered`, the quads that the nearer rows paint over entirely are traced and
  // counted as drawn but not rasterized.
  void Render(bool skip_covered);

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

  // The rows in their slots. Points of int: at depth 1 a point can reach y = 32,990, beyond
  // 16 bits, and every point is handed to the platform exactly as computed.
  std::vector<GridRow>& rows_ = Grid();
  // The slot of the last row drawn.
  int last_slot_;
  bool skip_covered_;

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
  // overlap the next one's; out of line it measured at least as quick as inlined.
  [[gnu::noinline]] void ComputeRowQuads(int z, GridRow& grid_row, PointType& next_first_left) {
    const RowTerms row = ComputeRowTerms(z);
    const int band = Trunc(std::sin(z / double(band_scale_)) * 32 + 32);
    CosineLevels stripes(row.stripe_offset + stripe_column_[0], 1.0 / stripe_scale_x_);
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      grid_row.points[ColumnIndex(x)] = Project(x, row);
      grid_row.colours[ColumnIndex(x)] = static_cast<uint8_t>(TerrainColour(x, row, band, stripes));
    }
    // The next row's first left vertex is column -100 of the row just before this one (the
    // farther one), so column -100 draws a thin sliver along the terrain's left edge.
    next_first_left = Project(FirstColumn, ComputeRowTerms(z + 1));
  }

  // The quad of a column of the row in `slot`: near right, far right, far left, near left
  // for an inner cell; at column -100 the left vertices in force when this row and the one
  // before it reached that column. In the first row the farther points are Start's.
  QuadPoints QuadAt(int slot, std::size_t column) const {
    const GridRow& near = rows_[static_cast<std::size_t>(slot)];
    const GridRow& far = rows_[static_cast<std::size_t>(slot - 1)];
    if (column == 0) return {near.points[0], far.points[0], far.first_left, near.first_left};
    return {near.points[column], far.points[column], far.points[column - 1],
            near.points[column - 1]};
  }

  bool HasVisibleQuad(int slot) const {
    for (std::size_t column = 0; column < NumColumns; ++column) {
      if (QuadOnScreen(QuadAt(slot, column))) return true;
    }
    return false;
  }

  // The rows the stage draws, the first without a visible quad included, which ends it.
  void ComputeRows() {
    rows_[0].points.fill(Start);
    rows_[0].first_left = Start;
    rows_[1].first_left = Start;
    for (int z = FirstRow;; --z) {
      const int slot = SlotOfRow(z);
      ComputeRowQuads(z, rows_[static_cast<std::size_t>(slot)],
                      rows_[static_cast<std::size_t>(slot + 1)].first_left);
      if (!HasVisibleQuad(slot) || z == LastRow) {
        last_slot_ = slot;
        return;
      }
    }
  }

  // From the nearest row outwards, so that each row's quads are tested against the rows
  // drawn after it. The curve a row adds joins the strip of quads of the row after it (the
  // nearer one); rows behind the viewer are mirrored through the screen centre and add none.
  // While the picture is drawn its scene colours are black, so a quad left out shows no
  // difference, except over the progress bar: a quad that reaches the bar's strip is drawn.
  void FindCoveredQuads() {
    TerrainCover cover(ProgressStripBottom + 1);
    for (int slot = last_slot_; slot >= 1; --slot) {
      GridRow& row = rows_[static_cast<std::size_t>(slot)];
      if (Depth(RowOfSlot(slot)) > 0) cover.AddCurve(row.points.data(), NumColumns);
      row.covered[0] = cover.Covers(QuadAt(slot, 0));
      cover.FindCoveredQuads(row.points.data(),
                             rows_[static_cast<std::size_t>(slot - 1)].points.data(), NumColumns,
                             row.covered.data());
      for (std::size_t column = 0; column < NumColumns; ++column) {
        row.last_row[column] = INT_MAX;
        // The first row's quads are the fan down to Start, a few pixels wide and as tall as
        // the ground; only their tops stay on the screen. Elsewhere the test costs more than
        // it saves.
        if (slot != 1 || row.covered[column]) continue;
        const int from = cover.CoveredFrom(QuadAt(slot, column));
        if (from != INT_MAX) row.last_row[column] = from - 1;
      }
    }
  }

  // Draws the 201 quads of the row in `slot`; every quad goes to the platform, on the screen
  // or not, covered or not.
  void DrawRow(int slot) {
    const GridRow& row = rows_[static_cast<std::size_t>(slot)];
    for (std::size_t column = 0; column < NumColumns; ++column) {
      const int colour = row.colours[column];
      SetFillStyle(SolidFill, colour);
      SetColor(colour);
      const QuadPoints quad = QuadAt(slot, column);
      if (skip_covered_ && row.covered[column]) {
        FillCoveredPoly(static_cast<int>(quad.size()), quad.data());
      } else if (skip_covered_ && row.last_row[column] != INT_MAX) {
        FillPartlyCoveredPoly(static_cast<int>(quad.size()), quad.data(), row.last_row[column]);
      } else {
        FillQuad(quad);
      }
    }
  }
};

void Terrain::Render(bool skip_covered) {
  DrawTerrainParameters();
  ComputeColumnTerms();
  ComputeRows();
  skip_covered_ = skip_covered;
  if (skip_covered_) FindCoveredQuads();
  // The first row without a visible quad is drawn in full and shown on the progress bar
  // too; then the stage ends.
  for (int slot = 1; slot <= last_slot_; ++slot) {
    DrawRow(slot);
    AdvanceProgress();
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
  terrain.Render(true);
}

void RenderTerrainFillingEveryQuad() {
  Terrain terrain{};
  terrain.Render(false);
}
