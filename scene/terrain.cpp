// The terrain: a height field of sine waves over 201 columns, seen in perspective and drawn
// as one filled quad per grid cell, row by row from the horizon towards the viewer, so that
// nearer quads paint over farther ones. Only one row of screen points is held.
#include "scene/terrain.h"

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
constexpr int StartX = CentreX;
constexpr int StartY = ScreenHeight;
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
  double row_wave;       // RowWaveHeight x sin(z / RowWaveScale)
  double cross_cos;      // cos(z / CrossWaveScaleZ)
  double row_distance;   // |(z + 51) / ShadeDivisor| / 2
  double stripe_offset;  // (z + 20) / StripeScaleZ
};

// One terrain while it is drawn: its parameters, the row memory and the per-column terms.
// It lives for one call of RenderTerrain, zeroed at its start.
class Terrain {
 public:
  void Render();

 private:
  // The parameters of one terrain, drawn afresh for every picture.
  int BandScale;
  int StripeScaleX;
  int StripeScaleZ;
  int CrossWaveHeight;
  int CrossWaveScaleZ;
  int CrossWaveScaleX;
  int ColumnWaveScale;
  int RowWaveScale;
  int RowWaveHeight;
  int ColumnWaveHeight;
  double ShadeDivisor;

  // The screen point of each column in the row drawn last, and the left vertex that was in
  // force when that column was drawn. Kept as int: at depth 1 a point can reach y = 32,990,
  // beyond 16 bits, and every point is handed to the platform exactly as computed.
  std::array<int, NumColumns> PrevRowX;
  std::array<int, NumColumns> PrevRowY;
  std::array<int, NumColumns> PrevLeftX;
  std::array<int, NumColumns> PrevLeftY;
  // The point of the previous column of the current row.
  int LeftX;
  int LeftY;
  int VisibleQuads;

  void DrawTerrainParameters() {
    BandScale = Random(20) + 18;
    if (Random(10) > 6) BandScale += Random(100);
    StripeScaleX = Random(64) + 8;
    StripeScaleZ = Random(40) + 160;
    CrossWaveHeight = Random(40) + 25;
    CrossWaveScaleZ = Random(100) + 28;
    CrossWaveScaleX = Random(20) + 6;
    ColumnWaveScale = Random(20) + 6;
    RowWaveScale = Random(20) + 6;
    RowWaveHeight = Random(15) + 5;
    ColumnWaveHeight = Random(15) + 5;
  }

  // The factors of the height and colour that depend on the column alone or the row alone,
  // computed once per column and once per row; each is the same value the whole formula
  // would compute at that point.
  std::array<double, NumColumns> ColumnWave;       // ColumnWaveHeight x sin(x / ColumnWaveScale)
  std::array<double, NumColumns> CrossWaveColumn;  // CrossWaveHeight x sin(x / CrossWaveScaleX)
  std::array<int, NumColumns> EdgeTerm;
  std::array<double, NumColumns> ColumnDistance;  // |(x + 50) / ShadeDivisor| / 2
  std::array<double, NumColumns> StripeColumn;    // x / StripeScaleX

  void ComputeColumnTerms() {
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      ColumnWave[ColumnIndex(x)] = ColumnWaveHeight * std::sin(x / double(ColumnWaveScale));
      CrossWaveColumn[ColumnIndex(x)] = CrossWaveHeight * std::sin(x / double(CrossWaveScaleX));
      EdgeTerm[ColumnIndex(x)] = Trunc(std::fabs((2 * x) / double(StripeScaleZ)));
      ColumnDistance[ColumnIndex(x)] = std::fabs((x + 50) / ShadeDivisor) / 2;
      StripeColumn[ColumnIndex(x)] = x / double(StripeScaleX);
    }
  }

  RowTerms ComputeRowTerms(int z) {
    return RowTerms{z, RowWaveHeight * std::sin(z / double(RowWaveScale)),
                    std::cos(z / double(CrossWaveScaleZ)), std::fabs((z + 51) / ShadeDivisor) / 2,
                    (z + 20) / double(StripeScaleZ)};
  }

  // Greater h means lower ground.
  int Height(int x, const RowTerms& row) {
    return Trunc(row.row_wave + ColumnWave[ColumnIndex(x)] +
                 CrossWaveColumn[ColumnIndex(x)] * row.cross_cos);
  }

  PointType Project(int x, const RowTerms& row) {
    int depth = Depth(row.z);
    int h = Height(x, row);
    return PointType{Trunc((x * FocalLength) / double(depth) + CentreX),
                     Trunc(((h + EyeHeight) * FocalLength) / double(depth) + CentreY)};
  }

  // The sum of a distance, a band, an edge and a stripe term; independent of the height.
  // The stripe levels are the row's, asked for column by column.
  int TerrainColour(int x, const RowTerms& row, int band, CosineLevels& stripes) {
    int distance = Trunc(row.row_distance + ColumnDistance[ColumnIndex(x)]);
    int stripe = stripes.Next(row.stripe_offset + StripeColumn[ColumnIndex(x)]);
    int sum = distance + band + EdgeTerm[ColumnIndex(x)] + stripe;
    return sum > TerrainLast ? ColourFold - sum : sum;
  }

  // Draws the 201 quads of row z and moves the row memory on to it.
  void DrawRow(int z) {
    const RowTerms row = ComputeRowTerms(z);
    const int band = Trunc(std::sin(z / double(BandScale)) * 32 + 32);
    CosineLevels stripes(row.stripe_offset + StripeColumn[0], 1.0 / StripeScaleX);
    VisibleQuads = 0;
    for (int x = FirstColumn; x <= LastColumn; ++x) {
      const std::size_t column = ColumnIndex(x);
      PointType point = Project(x, row);
      int colour = TerrainColour(x, row, band, stripes);
      SetFillStyle(SolidFill, colour);
      SetColor(colour);
      // Drawn before it is tested: every quad of a row that is begun goes to the platform.
      FillQuad(point.x, point.y, PrevRowX[column], PrevRowY[column], PrevLeftX[column],
               PrevLeftY[column], LeftX, LeftY);
      if (QuadOnScreen(point.x, point.y, PrevRowX[column], PrevRowY[column], PrevLeftX[column],
                       PrevLeftY[column], LeftX, LeftY)) {
        ++VisibleQuads;
      }
      PrevRowX[column] = point.x;
      PrevRowY[column] = point.y;
      PrevLeftX[column] = LeftX;
      PrevLeftY[column] = LeftY;
      LeftX = point.x;
      LeftY = point.y;
    }
    // The next row's first left vertex is column -100 of the row just before this one (the
    // farther one), so column -100 draws a thin sliver along the terrain's left edge.
    PointType left = Project(FirstColumn, ComputeRowTerms(z + 1));
    LeftX = left.x;
    LeftY = left.y;
  }
};

void Terrain::Render() {
  DrawTerrainParameters();
  ShadeDivisor = 2.1875;
  ComputeColumnTerms();
  PrevRowX.fill(StartX);
  PrevLeftX.fill(StartX);
  PrevRowY.fill(StartY);
  PrevLeftY.fill(StartY);
  LeftX = StartX;
  LeftY = StartY;
  // Each row is drawn in full before its quads are counted, so the first row without a
  // visible quad is painted and shown on the progress bar too; then the stage ends.
  for (int z = FirstRow;; --z) {
    DrawRow(z);
    AdvanceProgress();
    if (VisibleQuads == 0 || z == LastRow) break;
  }
}

}  // namespace

void FillQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  std::array<PointType, 4> QuadPoints = {PointType{x1, y1}, PointType{x2, y2}, PointType{x3, y3},
                                         PointType{x4, y4}};
  FillPoly(static_cast<int>(QuadPoints.size()), QuadPoints.data());
}

bool QuadOnScreen(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
  auto on_screen = [](int x, int y) {
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
  };
  return on_screen(x1, y1) || on_screen(x2, y2) || on_screen(x3, y3) || on_screen(x4, y4);
}

void RenderTerrain() {
  Terrain terrain{};
  terrain.Render();
}
