#include "scene/terrain_cover.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/raster/raster.h"

namespace {

using Curve = std::vector<PointType>;
using Screen = std::vector<uint8_t>;

constexpr uint8_t Painted = 1;

// A curve of `points` points from x = left to x = right, spread evenly, all at height y.
// The curves of one cover have as many points each, as a terrain's rows do.
Curve Level(int left, int right, int points, int y) {
  Curve curve;
  for (int i = 0; i < points; ++i) curve.push_back({left + (right - left) * i / (points - 1), y});
  return curve;
}

TerrainCover CoverOf(const std::vector<Curve>& curves) {
  TerrainCover cover;
  for (const Curve& curve : curves) cover.AddCurve(curve.data(), static_cast<int>(curve.size()));
  return cover;
}

// Every quad of the strips between the curves, nearest first, painted as the terrain paints
// them: {near[i], far[i], far[i - 1], near[i - 1]}.
Screen PaintStrips(const std::vector<Curve>& curves) {
  Screen screen(ScreenWidth * ScreenHeight, 0);
  for (std::size_t k = 1; k < curves.size(); ++k) {
    const Curve& near = curves[k - 1];
    const Curve& far = curves[k];
    for (std::size_t i = 1; i < near.size(); ++i) {
      const PointType quad[4] = {near[i], far[i], far[i - 1], near[i - 1]};
      RasterFillPolygon(screen.data(), quad, 4, Painted, Painted);
    }
  }
  return screen;
}

// The rows of column c that the cover claims, on the screen.
int FirstClaimed(const TerrainCover& cover, int c) {
  return std::max(cover.Top(c), 0);
}
int LastClaimed(const TerrainCover& cover, int c) {
  return std::min(cover.Bottom(c), ScreenHeight - 1);
}

// Every pixel the cover claims is painted by the strips; returns how many it claims.
long ExpectClaimsPainted(const std::vector<Curve>& curves, const std::string& what) {
  const TerrainCover cover = CoverOf(curves);
  const Screen screen = PaintStrips(curves);
  long claimed = 0;
  int wrong = 0;
  for (int c = 0; c < ScreenWidth; ++c) {
    for (int y = FirstClaimed(cover, c); y <= LastClaimed(cover, c); ++y) {
      ++claimed;
      if (screen[static_cast<std::size_t>(y * ScreenWidth + c)] != Painted && wrong++ < 5) {
        ADD_FAILURE() << what << ": (" << c << ", " << y << ") claimed, not painted";
      }
    }
  }
  return claimed;
}

// Rows seen in perspective as the terrain projects them, nearest first, over a height
// field steep enough to fold nearer rows over farther ones.
std::vector<Curve> PerspectiveRows(int nearest_depth, int farthest_depth, double amplitude,
                                   double wavelength) {
  std::vector<Curve> curves;
  for (int depth = nearest_depth; depth <= farthest_depth; ++depth) {
    Curve curve;
    for (int x = -100; x <= 100; ++x) {
      double h = amplitude * std::sin(x / wavelength) * std::cos(depth / (wavelength * 1.7)) +
                 0.4 * amplitude * std::sin(depth / wavelength);
      curve.push_back({static_cast<int>(std::trunc(x * 250.0 / depth + 320)),
                       static_cast<int>(std::trunc((h + 30) * 250.0 / depth + 240))});
    }
    curves.push_back(curve);
  }
  return curves;
}

// Curves that no terrain makes: random steps, some straight down or back to the left,
// heights anywhere on and off the screen, points far outside it.
std::vector<Curve> WildCurves(std::mt19937& random, int count, bool huge) {
  std::uniform_int_distribution<int> step(huge ? -200 : -3, huge ? 900 : 14);
  std::uniform_int_distribution<int> height(huge ? -33000 : -60, huge ? 33000 : 540);
  std::uniform_int_distribution<int> start(huge ? -30000 : -40, huge ? -20000 : 120);
  std::vector<Curve> curves;
  for (int k = 0; k < count; ++k) {
    Curve curve;
    int x = start(random);
    for (int i = 0; i < 61; ++i) {
      curve.push_back({x, height(random)});
      x += step(random);
    }
    curves.push_back(curve);
  }
  return curves;
}

TEST(TerrainCoverTest, StripsCoverTheRowsBetweenTheirCurvesStrictlyInsideTheSideEdges) {
  // Nearest first: a wide curve at y = 300, a narrower one at 200, then one at 150 narrower
  // still, then two wide ones at 100 and 50.
  const std::vector<Curve> curves = {Level(-10, 650, 61, 300), Level(100, 540, 61, 200),
                                     Level(150, 490, 61, 150), Level(-10, 650, 61, 100),
                                     Level(-10, 650, 61, 50)};
  struct Case {
    int strips;
    int column;
    int top, bottom;  // top > bottom: nothing covered
  } cases[] = {
      {1, 101, 200, 300},
      {1, 320, 200, 300},
      {1, 539, 200, 300},
      {1, 100, 1, 0},  // on the side edge
      {1, 540, 1, 0},
      {1, 20, 1, 0},
      {2, 151, 150, 300},
      {4, 320, 50, 300},
      // Not crossed by the second strip: the column keeps what the first gave it. The fourth
      // strip crosses it again but does not join: the third strip's side edge leaves rows
      // 141-189 of it bare.
      {2, 150, 200, 300},
      {4, 120, 200, 300},
  };
  for (const Case& c : cases) {
    const TerrainCover cover = CoverOf({curves.begin(), curves.begin() + c.strips + 1});
    const std::string what =
        std::to_string(c.strips) + " strips, column " + std::to_string(c.column);
    if (c.top > c.bottom) {
      EXPECT_GT(cover.Top(c.column), cover.Bottom(c.column)) << what;
    } else {
      EXPECT_EQ(cover.Top(c.column), c.top) << what;
      EXPECT_EQ(cover.Bottom(c.column), c.bottom) << what;
    }
  }
  EXPECT_GT(ExpectClaimsPainted(curves, "levels"), 0);
}

TEST(TerrainCoverTest, ColumnsACurveMeetsOtherThanOnceAreNotCovered) {
  const Curve near = Level(-10, 650, 4, 400);
  struct Case {
    const char* what;
    Curve far;
    std::vector<int> uncovered;
    std::vector<int> covered;
  } cases[] = {
      {"straight down", {{0, 100}, {320, 100}, {320, 180}, {639, 180}}, {320}, {319, 321}},
      {"back to the left",
       {{0, 100}, {310, 100}, {305, 120}, {639, 120}},
       {305, 307, 310},
       {304, 311}},
  };
  for (const Case& c : cases) {
    const TerrainCover cover = CoverOf({near, c.far});
    for (int column : c.uncovered) {
      EXPECT_GT(cover.Top(column), cover.Bottom(column)) << c.what << " " << column;
    }
    for (int column : c.covered) {
      EXPECT_LE(cover.Top(column), cover.Bottom(column)) << c.what << " " << column;
    }
    ExpectClaimsPainted({near, c.far}, c.what);
  }
}

// Between two points of a curve its crossing is taken as the lower of their rows for the
// top of the covered run and the higher for its bottom; at a point, as the point's row.
TEST(TerrainCoverTest, CurvesCountBetweenTheirPointsAsTheirPointsRowsAllow) {
  const Curve near = {{0, 300}, {320, 290}, {639, 303}};
  const Curve far = {{0, 100}, {200, 110}, {639, 103}};
  const TerrainCover cover = CoverOf({near, far});
  struct Case {
    int column, top, bottom;
  } cases[] = {
      {200, 110, 290},                                // far's point; near between 300 and 290
      {320, 110, 290},                                // near's point; far between 110 and 103
      {100, 110, 290}, {500, 110, 290}, {639, 1, 0},  // the last points
  };
  for (const Case& c : cases) {
    if (c.top > c.bottom) {
      EXPECT_GT(cover.Top(c.column), cover.Bottom(c.column)) << c.column;
    } else {
      EXPECT_EQ(cover.Top(c.column), c.top) << c.column;
      EXPECT_EQ(cover.Bottom(c.column), c.bottom) << c.column;
    }
  }
}

TEST(TerrainCoverTest, WhatTheCoverClaimsTheStripsPaint) {
  struct Case {
    const char* what;
    std::vector<Curve> curves;
    bool claims_much;  // a real terrain's rows: most of the ground is claimed
  };
  std::mt19937 random(20240611);
  std::vector<Case> cases = {
      {"gentle rows", PerspectiveRows(40, 230, 20, 9), true},
      {"steep folding rows", PerspectiveRows(30, 230, 101, 6), true},
      {"rows up to the viewer", PerspectiveRows(1, 120, 60, 14), true},
  };
  for (int i = 0; i < 20; ++i) {
    cases.push_back({"wild curves", WildCurves(random, 8, false), false});
    cases.push_back({"huge curves", WildCurves(random, 8, true), false});
  }
  for (const Case& c : cases) {
    long claimed = ExpectClaimsPainted(c.curves, c.what);
    if (c.claims_much) {
      EXPECT_GT(claimed, ScreenWidth * ScreenHeight / 10) << c.what;
    }
  }
}

TEST(TerrainCoverTest, CoversAQuadOnlyWhenEveryPixelItWritesOnTheScreenIsClaimed) {
  // Rows 200-300 of every column.
  const TerrainCover cover = CoverOf({Level(-10, 650, 61, 300), Level(-5, 645, 61, 200)});
  struct Case {
    const char* what;
    std::array<PointType, 4> quad;
    bool covered;
  } cases[] = {
      {"inside", {{{200, 210}, {210, 210}, {210, 290}, {200, 290}}}, true},
      {"on the covered rows' edges", {{{0, 200}, {639, 200}, {639, 300}, {0, 300}}}, true},
      {"one row too high", {{{200, 199}, {210, 210}, {210, 290}, {200, 290}}}, false},
      {"one row too low", {{{200, 210}, {210, 210}, {210, 301}, {200, 290}}}, false},
      {"partly off the screen, the rest inside",
       {{{-50, 210}, {10, 210}, {10, 290}, {-50, 290}}},
       true},
      {"off the screen", {{{-50, 210}, {-10, 210}, {-10, 290}, {-50, 290}}}, false},
      {"below the screen", {{{100, 500}, {110, 500}, {110, 510}, {100, 510}}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(cover.Covers(c.quad), c.covered) << c.what;

  // Quads over a folded terrain's cover: whatever it covers writes only claimed pixels.
  const std::vector<Curve> rows = PerspectiveRows(30, 230, 101, 6);
  const TerrainCover folded = CoverOf(rows);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> corner_x(-20, 660);
  std::uniform_int_distribution<int> corner_y(-20, 500);
  std::uniform_int_distribution<int> offset(-12, 12);
  int covered = 0;
  Screen screen(ScreenWidth * ScreenHeight, 0);
  for (int i = 0; i < 20000; ++i) {
    const PointType at{corner_x(random), corner_y(random)};
    std::array<PointType, 4> quad;
    for (PointType& point : quad) point = {at.x + offset(random), at.y + offset(random)};
    if (!folded.Covers(quad)) continue;
    ++covered;
    RasterFillPolygon(screen.data(), quad.data(), 4, Painted, Painted);
    // Everything it wrote, and clean again for the next.
    for (int y = std::max(at.y - 13, 0); y <= std::min(at.y + 13, ScreenHeight - 1); ++y) {
      for (int c = std::max(at.x - 13, 0); c <= std::min(at.x + 13, ScreenWidth - 1); ++c) {
        uint8_t& pixel = screen[static_cast<std::size_t>(y * ScreenWidth + c)];
        if (pixel != Painted) continue;
        pixel = 0;
        ASSERT_TRUE(y >= folded.Top(c) && y <= folded.Bottom(c)) << c << ", " << y;
      }
    }
  }
  EXPECT_GT(covered, 1000);
}

// A quad is covered exactly when its box's top row lies on the screen below the first row
// counted, and every column of the box on the screen, the last ones included, claims its
// rows from the top down to the screen's last; a row's quads are found covered as each
// alone.
TEST(TerrainCoverTest, CoversExactlyTheBoxesWhoseColumnsAllClaimThem) {
  constexpr int FirstRow = 12;
  std::mt19937 random(5);
  for (const std::vector<Curve>& rows :
       {PerspectiveRows(30, 230, 101, 6), PerspectiveRows(1, 120, 60, 14)}) {
    TerrainCover cover(FirstRow);
    for (const Curve& row : rows) cover.AddCurve(row.data(), static_cast<int>(row.size()));
    auto claims = [&](const std::array<PointType, 4>& quad) {
      int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
      for (const PointType& point : quad) {
        left = std::min(left, point.x);
        right = std::max(right, point.x);
        top = std::min(top, point.y);
        bottom = std::max(bottom, point.y);
      }
      if (top < FirstRow || top >= ScreenHeight) return false;
      left = std::max(left, 0);
      right = std::min(right, ScreenWidth - 1);
      for (int c = left; c <= right; ++c) {
        if (cover.Top(c) > top || cover.Bottom(c) < std::min(bottom, ScreenHeight - 1)) {
          return false;
        }
      }
      return left <= right;
    };
    std::uniform_int_distribution<int> corner_x(-12, ScreenWidth + 4);
    std::uniform_int_distribution<int> corner_y(0, ScreenHeight);
    std::uniform_int_distribution<int> offset(0, 11);
    int covered = 0;
    for (int i = 0; i < 20000; ++i) {
      const PointType at{i % 50 == 0 ? ScreenWidth - 1 - i / 50 % 12 : corner_x(random),
                         corner_y(random)};
      std::array<PointType, 4> quad;
      for (PointType& point : quad) point = {at.x + offset(random), at.y + offset(random)};
      const bool claimed = claims(quad);
      covered += claimed;
      ASSERT_EQ(cover.Covers(quad), claimed) << at.x << ", " << at.y;
    }
    EXPECT_GT(covered, 500);

    const Curve& near = rows[rows.size() / 2];
    const Curve& far = rows[rows.size() / 2 + 1];
    std::array<bool, 201> found{};
    ASSERT_EQ(near.size(), found.size());
    cover.FindCoveredQuads(near.data(), far.data(), static_cast<int>(near.size()), found.data());
    for (std::size_t i = 1; i < near.size(); ++i) {
      EXPECT_EQ(found[i], cover.Covers({near[i], far[i], far[i - 1], near[i - 1]})) << i;
    }
  }
}

// From the row CoveredFrom gives, everything a quad writes is claimed: tall quads and the
// thin slivers of the terrain's first row, which reach from the far rows to below the screen.
TEST(TerrainCoverTest, WhatATallQuadWritesFromItsCoveredRowOnIsClaimed) {
  // Rows 200-300 of every column.
  const TerrainCover cover = CoverOf({Level(-10, 650, 61, 300), Level(-5, 645, 61, 200)});
  struct Case {
    const char* what;
    std::array<PointType, 4> quad;
    int from;
  } cases[] = {
      {"inside", {{{200, 210}, {210, 210}, {210, 290}, {200, 290}}}, 210},
      {"a sliver from above", {{{100, 150}, {300, 300}, {300, 300}, {104, 150}}}, 200},
      {"reaching one row too low", {{{100, 150}, {300, 301}, {300, 301}, {104, 150}}}, INT_MAX},
      {"partly off the screen", {{{-50, 150}, {10, 230}, {10, 290}, {-50, 290}}}, 200},
      {"partly above the screen", {{{300, -40}, {310, -40}, {310, 250}, {300, 250}}}, 200},
      // Its edge's crossings overflow 64 bits; it writes nothing on the screen.
      {"an edge from the farthest corner",
       {{{INT_MIN, INT_MIN}, {INT_MAX, 250}, {INT_MAX, 250}, {INT_MAX, 250}}},
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(cover.CoveredFrom(c.quad), c.from) << c.what;

  const std::vector<Curve> rows = PerspectiveRows(30, 230, 101, 6);
  const TerrainCover folded = CoverOf(rows);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> corner_x(-20, 660);
  std::uniform_int_distribution<int> corner_y(-20, 500);
  std::uniform_int_distribution<int> offset(-3, 3);
  int cut = 0;
  for (int i = 0; i < 3000; ++i) {
    // Two close points and a far one, as a fan triangle, or a quad of any shape.
    const PointType at{corner_x(random), corner_y(random)};
    const PointType far{corner_x(random), corner_y(random) + 300};
    std::array<PointType, 4> quad;
    if (i % 2 == 0) {
      quad = {at, far, far, PointType{at.x + offset(random) * 3, at.y + offset(random) * 3}};
    } else {
      for (PointType& point : quad)
        point = {at.x + offset(random) * 30, at.y + offset(random) * 30};
    }
    const int from = folded.CoveredFrom(quad);
    if (from == INT_MAX) continue;
    const int top = std::min({quad[0].y, quad[1].y, quad[2].y, quad[3].y});
    cut += from > std::max(top, 0);
    Screen screen(ScreenWidth * ScreenHeight, 0);
    RasterFillPolygon(screen.data(), quad.data(), 4, Painted, Painted);
    for (int y = from; y < ScreenHeight; ++y) {
      for (int c = 0; c < ScreenWidth; ++c) {
        if (screen[static_cast<std::size_t>(y * ScreenWidth + c)] != Painted) continue;
        ASSERT_TRUE(y >= folded.Top(c) && y <= folded.Bottom(c))
            << "case " << i << ": " << c << ", " << y << " from " << from;
      }
    }
  }
  EXPECT_GT(cut, 100);
}

}  // namespace
