/*
 * Checks the polygon, ellipse and bar rasterizer on screens of one byte per pixel. Small shapes
 * are compared with pictures or bounding boxes written out here, extreme and random ones pixel by
 * pixel with a separate reference rasterizer. The Draw helpers give a shape a blank screen of its
 * own; the long random loops reuse two screens and wipe the rows of a shape once both agree. Since
 * an outline hides part of the fill, the fill alone is rebuilt from the recorded writes, and the
 * recorder has to be switched off after use.
 */
#include "platform/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "tests/platform/reference_raster.h"

namespace {

// Fill and Outline differ from each other and from the background 0, so a finished screen shows
// which part of a shape wrote a pixel last.
constexpr uint8_t Fill = 1;
constexpr uint8_t Outline = 2;
// 640 x 480 = 307,200 pixels, stored row after row: pixel (x, y) is at y * ScreenWidth + x.
constexpr int NumPixels = ScreenWidth * ScreenHeight;

using Screen = std::vector<uint8_t>;
using Polygon = std::vector<PointType>;

Screen Blank() {
  return Screen(NumPixels, 0);
}

// The screen starts blank, so whatever is not 0 afterwards was written by this one polygon.
// InteriorOf relies on the default fill colour, because it picks out the writes of Fill.
Screen DrawPolygon(const Polygon& points, uint8_t fill = Fill, uint8_t outline = Outline) {
  Screen screen = Blank();
  RasterFillPolygon(screen.data(), points.data(), static_cast<int>(points.size()), fill, outline);
  return screen;
}

Screen DrawEllipse(int x, int y, int x_radius, int y_radius) {
  Screen screen = Blank();
  RasterFillEllipse(screen.data(), x, y, x_radius, y_radius, Fill, Outline);
  return screen;
}

Screen DrawBar(int x1, int y1, int x2, int y2) {
  Screen screen = Blank();
  RasterBar(screen.data(), x1, y1, x2, y2, Fill);
  return screen;
}

// Rows top..bottom of columns left..right: '.' background, '+' fill, '#' outline.
std::vector<std::string> Picture(const Screen& screen, int left, int top, int right, int bottom) {
  std::vector<std::string> rows;
  for (int y = top; y <= bottom; ++y) {
    std::string row;
    for (int x = left; x <= right; ++x) {
      uint8_t pixel = screen[y * ScreenWidth + x];
      // A colour other than these three shows as '?', which no expected picture contains.
      row += pixel == 0 ? '.' : pixel == Fill ? '+' : pixel == Outline ? '#' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The defaults describe an empty screen: left and top start past the last column and row, right
// and bottom before the first, so the first pixel found sets all four. A shape wholly off the
// screen therefore compares equal to Extent{}.
struct Extent {
  int left = ScreenWidth;
  int top = ScreenHeight;
  int right = -1;
  int bottom = -1;
  int count = 0;
  friend bool operator==(const Extent&, const Extent&) = default;
};

// The bounding box and number of the pixels that are not background.
Extent Drawn(const Screen& screen) {
  Extent extent;
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      if (screen[y * ScreenWidth + x] == 0) continue;
      extent.left = std::min(extent.left, x);
      extent.top = std::min(extent.top, y);
      extent.right = std::max(extent.right, x);
      extent.bottom = std::max(extent.bottom, y);
      ++extent.count;
    }
  }
  return extent;
}

// Both corners belong to the rectangle, hence the + 1: Rectangle(3, 4, 7, 6) has 5 * 3 = 15
// pixels. When Drawn gives the same box and the same count, the box has no holes.
Extent Rectangle(int left, int top, int right, int bottom) {
  return {left, top, right, bottom, (right - left + 1) * (bottom - top + 1)};
}

std::string Describe(const Polygon& points) {
  std::ostringstream text;
  for (const PointType& p : points) text << " (" << p.x << ", " << p.y << ")";
  return text.str();
}

// The first pixel where the two screens differ, or an empty string.
std::string FirstDifference(const Screen& fast, const Screen& reference) {
  if (fast == reference) return "";
  auto mismatch = std::mismatch(fast.begin(), fast.end(), reference.begin());
  if (mismatch.first == fast.end()) return "";
  // Offset 4810, for example, is pixel (330, 7), as 4810 = 7 * 640 + 330.
  auto offset = mismatch.first - fast.begin();
  std::ostringstream text;
  text << "pixel (" << offset % ScreenWidth << ", " << offset / ScreenWidth << ") is "
       << int{*mismatch.first} << ", the reference has " << int{*mismatch.second};
  return text.str();
}

// Clears rows top..bottom, clipped to the screen: all that a shape of these rows may have
// drawn, once the full comparison has found no stray pixel.
void ClearRows(Screen& screen, int64_t top, int64_t bottom) {
  top = std::max<int64_t>(top, 0);
  bottom = std::min<int64_t>(bottom, ScreenHeight - 1);
  // A shape wholly above the screen has a negative bottom, one wholly below has a top of 480 or
  // more; in both cases there is nothing to clear.
  if (top <= bottom) {
    std::fill(screen.begin() + top * ScreenWidth, screen.begin() + (bottom + 1) * ScreenWidth, 0);
  }
}

bool HasFill(const Screen& screen, int64_t top, int64_t bottom) {
  top = std::max<int64_t>(top, 0);
  bottom = std::min<int64_t>(bottom, ScreenHeight - 1);
  // The comparison comes first because for a shape off the screen the length could be negative,
  // and would turn into a huge size_t.
  return top <= bottom && std::memchr(screen.data() + top * ScreenWidth, Fill,
                                      static_cast<std::size_t>((bottom - top + 1) * ScreenWidth));
}

// The four entries name one rectangle by both of its diagonals, each in both directions.
TEST(RasterBarTest, IncludesBothCornersInAnyOrder) {
  const int corners[][4] = {{3, 4, 7, 6}, {7, 6, 3, 4}, {7, 4, 3, 6}, {3, 6, 7, 4}};
  for (const auto& c : corners) {
    EXPECT_EQ(Drawn(DrawBar(c[0], c[1], c[2], c[3])), Rectangle(3, 4, 7, 6))
        << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  }
  EXPECT_EQ(Drawn(DrawBar(5, 5, 5, 5)), Rectangle(5, 5, 5, 5));
}

// Besides bars across the four edges there are bars that miss by one pixel, ending at column -1 or
// row -1 or starting at column 640 or row 480. At the int limits a width computed before clipping
// would overflow int.
TEST(RasterBarTest, IsClippedToTheScreen) {
  struct Case {
    int x1, y1, x2, y2;
    Extent expected;
  } cases[] = {
      {-5, 10, 4, 20, Rectangle(0, 10, 4, 20)},
      {630, 10, 700, 20, Rectangle(630, 10, 639, 20)},
      {10, -9, 20, 2, Rectangle(10, 0, 20, 2)},
      {10, 470, 20, 480, Rectangle(10, 470, 20, 479)},
      {-32767, -32767, 32767, 32767, Rectangle(0, 0, 639, 479)},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, Rectangle(0, 0, 639, 479)},
      {-10, 10, -1, 20, Extent{}},
      {640, 10, 2'000'000'000, 20, Extent{}},
      {10, -2'000'000'000, 20, -1, Extent{}},
      {10, 480, 20, INT_MAX, Extent{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Drawn(DrawBar(c.x1, c.y1, c.x2, c.y2)), c.expected)
        << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  }
}

// The slanted edge moves 6 columns in 4 rows, 1.5 a row, and so crosses row 2 at 5.5, row 3 at 4
// and row 4 at 2.5. On row 3 the fill takes columns 1 to 3: column 4 lies exactly on the crossing
// and is left to the outline.
TEST(RasterPolygonTest, FillsATriangleByTheHalfOpenRuleAndOutlinesIt) {
  // Fill rows 1-4 end before the crossing of the slanted edge; the outline adds the
  // bottom vertex and the pixels of the slanted edge nearest to the exact line.
  EXPECT_EQ(Picture(DrawPolygon({{1, 1}, {7, 1}, {1, 5}}), 0, 0, 8, 6), (std::vector<std::string>{
                                                                            ".........",
                                                                            ".#######.",
                                                                            ".#+++##..",
                                                                            ".#++#....",
                                                                            ".###.....",
                                                                            ".#.......",
                                                                            ".........",
                                                                        }));
}

TEST(RasterPolygonTest, FillsACrossingQuadByTheEvenOddRule) {
  // A bow tie: its left and right triangles are inside, the wedges above and below are not.
  Screen bow_tie = DrawPolygon({{0, 0}, {20, 20}, {20, 0}, {0, 20}});
  // Count the edges to the left of a pixel. On row 10 column 3 has one, at 0, and column 17 has
  // three, at 0, 10 and 10: odd, so both are inside. On row 3 column 10 has two, at 0 and 3: even,
  // so it is outside.
  EXPECT_EQ(bow_tie[10 * ScreenWidth + 3], Fill);
  EXPECT_EQ(bow_tie[10 * ScreenWidth + 17], Fill);
  EXPECT_EQ(bow_tie[3 * ScreenWidth + 10], 0);
  EXPECT_EQ(bow_tie[17 * ScreenWidth + 10], 0);
  // A pentagram's centre is wound twice: outside by the even-odd rule; its points are inside.
  Screen star = DrawPolygon({{50, 0}, {80, 90}, {0, 35}, {100, 35}, {20, 90}});
  // Row 50 crosses the edges near columns 22, 33, 67 and 78, which leaves two crossings to the
  // left of column 50.
  EXPECT_EQ(star[50 * ScreenWidth + 50], 0);
  EXPECT_EQ(star[20 * ScreenWidth + 50], Fill);
  EXPECT_EQ(star[40 * ScreenWidth + 10], Fill);
  EXPECT_EQ(star[80 * ScreenWidth + 75], Fill);
}

// A repeated point makes an edge of no length. The last polygon also ends on its first point, so
// its closing edge has no length either.
TEST(RasterPolygonTest, RepeatedPointsChangeNothing) {
  Screen triangle = DrawPolygon({{3, 3}, {10, 3}, {10, 8}});
  EXPECT_EQ(DrawPolygon({{3, 3}, {3, 3}, {10, 3}, {10, 8}}), triangle);
  EXPECT_EQ(DrawPolygon({{3, 3}, {10, 3}, {10, 3}, {10, 8}, {10, 8}, {3, 3}}), triangle);
}

TEST(RasterPolygonTest, WithoutAreaGivesOnlyTheOutline) {
  // Collinear points: the pixels of the one line from end to end, no fill.
  Screen collinear = DrawPolygon({{2, 2}, {10, 6}, {6, 4}, {2, 2}});
  // (6, 4) is the exact middle of the long edge, so the two short edges must pick the same pixels
  // as the long one, whichever way they run.
  EXPECT_EQ(collinear, DrawPolygon({{10, 6}, {2, 2}}));
  EXPECT_EQ(std::count(collinear.begin(), collinear.end(), Fill), 0);
  // Columns 2 to 10 with one pixel in each make 9.
  EXPECT_EQ(Drawn(collinear).count, 9);
}

TEST(RasterPolygonTest, OnePointIsAPixelAndTwoPointsALine) {
  EXPECT_EQ(Drawn(DrawPolygon({{5, 7}})), Rectangle(5, 7, 5, 7));
  EXPECT_EQ(DrawPolygon({{5, 7}})[7 * ScreenWidth + 5], Outline);
  // At columns 1 and 3 the exact line is midway between two rows, at 0.5 and 1.5, and the lower
  // one on the screen is taken. The same picture is expected from both ends, so the tie must not
  // depend on the drawing direction.
  std::vector<std::string> line = {
      "#....",
      ".##..",
      "...##",
  };
  EXPECT_EQ(Picture(DrawPolygon({{0, 0}, {4, 2}}), 0, 0, 4, 2), line);
  EXPECT_EQ(Picture(DrawPolygon({{4, 2}, {0, 0}}), 0, 0, 4, 2), line);
  EXPECT_EQ(Drawn(DrawPolygon({{0, 0}, {4, 2}})).count, 5);
}

TEST(RasterPolygonTest, PixelsDependNeitherOnWindingNorOnTheFirstPoint) {
  const Polygon polygons[] = {
      {{10, 10}, {50, 14}, {43, 61}, {7, 40}},
      {{0, 0}, {20, 20}, {20, 0}, {0, 20}},
      {{100, 5}, {-300, 200}, {600, 900}, {620, 30}},
      {{50, 0}, {80, 90}, {0, 35}, {100, 35}, {20, 90}},
  };
  for (const Polygon& polygon : polygons) {
    Screen expected = DrawPolygon(polygon);
    Polygon turned = polygon;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      // Moves on by one point each time, so every point comes first once; the last turn gives the
      // polygon in its first order again.
      std::rotate(turned.begin(), turned.begin() + 1, turned.end());
      EXPECT_EQ(DrawPolygon(turned), expected) << Describe(turned);
      Polygon reversed(turned.rbegin(), turned.rend());
      EXPECT_EQ(DrawPolygon(reversed), expected) << Describe(reversed);
    }
  }
}

// The window starts at (6, 6), which puts the centre at column 4 of its row 4. Radius 3 reaches
// three pixels to either side of the centre pixel, so the circle is 7 pixels across, from 7 to 13
// on the screen.
TEST(RasterEllipseTest, FillsAndOutlinesASmallCircleRowByRow) {
  EXPECT_EQ(Picture(DrawEllipse(10, 10, 3, 3), 6, 6, 14, 14), (std::vector<std::string>{
                                                                  ".........",
                                                                  "....#....",
                                                                  "..##+##..",
                                                                  "..#+++#..",
                                                                  ".#+++++#.",
                                                                  "..#+++#..",
                                                                  "..##+##..",
                                                                  "....#....",
                                                                  ".........",
                                                              }));
}

// A negative radius counts by its absolute value. A line covers 2 * radius + 1 pixels: radius 5
// about column 20 gives columns 15 to 25, which is 11 pixels.
TEST(RasterEllipseTest, ZeroRadiusGivesALineOrAPoint) {
  struct Case {
    int x_radius, y_radius;
    Extent expected;
  } cases[] = {
      {5, 0, Rectangle(15, 20, 25, 20)}, {-5, 0, Rectangle(15, 20, 25, 20)},
      {0, 4, Rectangle(20, 16, 20, 24)}, {0, -4, Rectangle(20, 16, 20, 24)},
      {0, 0, Rectangle(20, 20, 20, 20)},
  };
  for (const Case& c : cases) {
    Screen screen = DrawEllipse(20, 20, c.x_radius, c.y_radius);
    EXPECT_EQ(Drawn(screen), c.expected) << c.x_radius << " " << c.y_radius;
    // As many outline pixels as drawn pixels: a shape without area shows no fill.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), Outline), c.expected.count);
  }
}

// `last` is inclusive, hence the + 1 for the end. There is no bounds check here; the recorder test
// asserts that a write lies on the screen before it applies it.
void Apply(Screen& screen, const RasterWrite& write) {
  auto row = screen.begin() + std::ptrdiff_t{write.row} * ScreenWidth;
  std::fill(row + write.first, row + write.last + 1, write.colour);
}

// Replays the recorded writes of `colour` onto a blank screen.
Screen Replay(const std::vector<RasterWrite>& writes, uint8_t colour) {
  Screen screen = Blank();
  for (const RasterWrite& write : writes) {
    // Leaving out the other colour brings back the fill pixels that the outline painted over.
    if (write.colour == colour) Apply(screen, write);
  }
  return screen;
}

// A quad whose box fits in 8 x 8 pixels on the screen is drawn by a path of its own that
// writes no fill pixel the outline covers; its recorded fill lacks those pixels.
bool TakesSmallQuadPath(const Polygon& points) {
  auto [left, right] =
      std::minmax_element(points.begin(), points.end(),
                          [](const PointType& a, const PointType& b) { return a.x < b.x; });
  auto [top, bottom] =
      std::minmax_element(points.begin(), points.end(),
                          [](const PointType& a, const PointType& b) { return a.y < b.y; });
  // The screen limits are tested before the subtractions, so these work on coordinates within the
  // screen; with far corners they could overflow int. A difference below 8 means at most 8 columns
  // or rows, since both ends count. If the rasterizer's own condition changes, this one has to
  // follow, or the interior comparison expects the wrong pixels.
  return points.size() == 4 && left->x >= 0 && top->y >= 0 && right->x < ScreenWidth &&
         bottom->y < ScreenHeight && right->x - left->x < 8 && bottom->y - top->y < 8;
}

// Clears the pixels of the polygon's outline, by the reference.
void RemoveOutline(Screen& screen, const Polygon& points) {
  Screen outline = Blank();
  // A fill of 0 looks like the blank background, so just the outline's pixels stand out.
  ReferenceFillPolygon(outline.data(), points.data(), static_cast<int>(points.size()), 0, Outline);
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (outline[i] == Outline) screen[i] = 0;
  }
}

// The fill of a polygon without its outline, from the rasterizer's recorded writes.
Screen InteriorOf(const Polygon& points) {
  std::vector<RasterWrite> writes;
  RecordRasterWrites(&writes);
  // The returned screen is not used: fill under the outline is lost there, while the recorded
  // writes still have it.
  DrawPolygon(points);
  // The recorder writes into the local vector, so it must be switched off before this function
  // returns.
  RecordRasterWrites(nullptr);
  return Replay(writes, Fill);
}

TEST(RasterRecorderTest, RecordsEveryWriteInOrderUntilSwitchedOff) {
  std::vector<RasterWrite> writes;
  Screen screen = Blank();
  RecordRasterWrites(&writes);
  RasterBar(screen.data(), -5, 3, 4, 4, 3);
  RasterFillPolygon(screen.data(), Polygon{{10, 10}, {50, 14}, {43, 61}, {7, 40}}.data(), 4, 4, 5);
  RasterFillEllipse(screen.data(), 600, 470, 50, 20, 6, 7);
  RecordRasterWrites(nullptr);
  // The bar was asked for from column -5, but the record holds what was really written: rows 3 and
  // 4 from the top down, columns 0 to 4, colour 3.
  EXPECT_EQ(writes.front(), (RasterWrite{3, 0, 4, 3}));
  EXPECT_EQ(writes[1], (RasterWrite{4, 0, 4, 3}));
  Screen replayed = Blank();
  for (const RasterWrite& write : writes) {
    ASSERT_TRUE(write.row >= 0 && write.row < ScreenHeight && write.first >= 0 &&
                write.first <= write.last && write.last < ScreenWidth);
    Apply(replayed, write);
  }
  // Outlines lie over fills, so replaying in another order or without some write could leave a
  // different picture.
  EXPECT_EQ(replayed, screen);
  std::size_t recorded = writes.size();
  // This bar is drawn with the recorder off, so the number of writes must stay as it was.
  RasterBar(screen.data(), 0, 0, 9, 9, 1);
  EXPECT_EQ(writes.size(), recorded);
}

// Fills alone, without their outlines: quads that share edges cover the whole of their
// union exactly once.
TEST(RasterPolygonTest, FillsOfShapesSharingEdgesLeaveNoGapAndNoOverlap) {
  std::mt19937 random(3);
  std::uniform_int_distribution<int> jitter(-9, 9);
  constexpr int Size = 6;
  PointType grid[Size][Size];
  for (int row = 0; row < Size; ++row) {
    for (int column = 0; column < Size; ++column) {
      // Points on the border stay on the regular grid, which makes the union of the cells an exact
      // rectangle from (100, 50) to (250, 175). Inner points move by up to 9 each way; two
      // neighbours can close in by 18, less than the spacing of 25 rows or 30 columns, so they
      // keep their order.
      bool border = row == 0 || column == 0 || row == Size - 1 || column == Size - 1;
      grid[row][column] = {100 + 30 * column + (border ? 0 : jitter(random)),
                           50 + 25 * row + (border ? 0 : jitter(random))};
    }
  }
  // Counts for each pixel how many cells fill it.
  std::vector<int> times_filled(NumPixels);
  for (int row = 1; row < Size; ++row) {
    for (int column = 1; column < Size; ++column) {
      Screen cell = InteriorOf({grid[row][column], grid[row - 1][column], grid[row - 1][column - 1],
                                grid[row][column - 1]});
      for (int i = 0; i < NumPixels; ++i) times_filled[i] += cell[i] == Fill;
    }
  }
  Screen whole = Blank();
  ReferencePolygonInterior(
      whole.data(),
      Polygon{grid[0][0], grid[0][Size - 1], grid[Size - 1][Size - 1], grid[Size - 1][0]}.data(), 4,
      Fill);
  int wrong = 0;
  // Inside the union the count must be 1: 0 there is a gap and 2 an overlap. Outside it must be 0.
  for (int i = 0; i < NumPixels; ++i) wrong += times_filled[i] != (whole[i] == Fill ? 1 : 0);
  EXPECT_EQ(wrong, 0);
  // A quad cut along its diagonal.
  Polygon quad = {{10, 10}, {50, 14}, {43, 61}, {7, 40}};
  // Both triangles have the diagonal from (10, 10) to (43, 61) as an edge, yet a pixel along it
  // may belong to one of them at most. Joined, the two must give the interior of the uncut quad.
  Screen halves = InteriorOf({quad[0], quad[1], quad[2]});
  Screen other = InteriorOf({quad[0], quad[2], quad[3]});
  for (int i = 0; i < NumPixels; ++i) {
    ASSERT_FALSE(halves[i] == Fill && other[i] == Fill) << i;
    halves[i] = std::max(halves[i], other[i]);
  }
  EXPECT_EQ(halves, InteriorOf(quad));
}

// A shape moved across an edge or corner of the screen keeps exactly the pixels that stay
// on the screen.
TEST(RasterClipTest, ShapesAcrossEveryEdgeKeepTheirVisiblePixels) {
  struct Shape {
    const char* name;
    // Draws the shape around the point (dx, dy).
    void (*draw)(uint8_t* pixels, int dx, int dy);
  } shapes[] = {
      {"bar",
       [](uint8_t* p, int dx, int dy) { RasterBar(p, dx - 30, dy - 20, dx + 25, dy + 31, Fill); }},
      {"quad",
       [](uint8_t* p, int dx, int dy) {
         const PointType points[] = {
             {dx - 40, dy - 3}, {dx + 7, dy - 37}, {dx + 41, dy + 12}, {dx - 5, dy + 38}};
         RasterFillPolygon(p, points, 4, Fill, Outline);
       }},
      {"star",
       [](uint8_t* p, int dx, int dy) {
         const PointType points[] = {{dx, dy - 45},
                                     {dx + 30, dy + 45},
                                     {dx - 50, dy - 10},
                                     {dx + 50, dy - 10},
                                     {dx - 30, dy + 45}};
         RasterFillPolygon(p, points, 5, Fill, Outline);
       }},
      {"ellipse",
       [](uint8_t* p, int dx, int dy) { RasterFillEllipse(p, dx, dy, 43, 29, Fill, Outline); }},
  };
  const int centre_x = ScreenWidth / 2;
  const int centre_y = ScreenHeight / 2;
  // With the row offsets these put the shape around column -20, 320 or 630 and row -15, 240 or
  // 460. The nine pairs cover the four edges, the four corners and the middle. The shapes are
  // large enough that some part stays on the screen in each place.
  const int offsets[] = {-centre_x - 20, 0, centre_x - 10};
  const int row_offsets[] = {-centre_y - 15, 0, centre_y - 20};
  for (const Shape& shape : shapes) {
    Screen whole = Blank();
    // In the middle nothing is cut off, so this drawing is the pattern for the nine places.
    shape.draw(whole.data(), centre_x, centre_y);
    for (int offset_x : offsets) {
      for (int offset_y : row_offsets) {
        Screen moved = Blank();
        shape.draw(moved.data(), centre_x + offset_x, centre_y + offset_y);
        int wrong = 0;
        for (int y = 0; y < ScreenHeight; ++y) {
          for (int x = 0; x < ScreenWidth; ++x) {
            // Looks up where the pixel was before the move: with an offset of -340, column 5 comes
            // from column 345. A source off the screen counts as background, as the centred shape
            // does not reach the edges.
            int from_x = x - offset_x;
            int from_y = y - offset_y;
            bool inside =
                from_x >= 0 && from_x < ScreenWidth && from_y >= 0 && from_y < ScreenHeight;
            uint8_t expected = inside ? whole[from_y * ScreenWidth + from_x] : 0;
            wrong += moved[y * ScreenWidth + x] != expected;
          }
        }
        EXPECT_EQ(wrong, 0) << shape.name << " moved by " << offset_x << ", " << offset_y;
      }
    }
  }
}

// The three squares enclose the screen, with their outlines outside it, while the shapes to the
// left and below end at column -1 or start at row 480, one pixel from being seen. An edge between
// the int limits spans 4,294,967,295, more than an int can hold.
TEST(RasterClipTest, FarCoordinatesFillTheScreenExactly) {
  struct Case {
    const char* name;
    Polygon points;
    Extent expected;
  } cases[] = {
      {"square at 32767",
       {{-32767, -32767}, {32767, -32767}, {32767, 32767}, {-32767, 32767}},
       Rectangle(0, 0, 639, 479)},
      {"square at 2e9",
       {{-2'000'000'000, -2'000'000'000},
        {2'000'000'000, -2'000'000'000},
        {2'000'000'000, 2'000'000'000},
        {-2'000'000'000, 2'000'000'000}},
       Rectangle(0, 0, 639, 479)},
      {"square at the int limits",
       {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
       Rectangle(0, 0, 639, 479)},
      {"row across", {{-2'000'000'000, 240}, {2'000'000'000, 240}}, Rectangle(0, 240, 639, 240)},
      {"column across", {{17, INT_MIN}, {17, INT_MAX}}, Rectangle(17, 0, 17, 479)},
      {"left of the screen", {{-2'000'000'000, 0}, {-1, 0}, {-1, 479}}, Extent{}},
      {"below the screen", {{0, 480}, {639, 32767}, {-32768, 2'000'000'000}}, Extent{}},
      {"far corners around the screen",
       {{-2'000'000'000, -5}, {5, -2'000'000'000}, {-1, -1}},
       Extent{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Drawn(DrawPolygon(c.points)), c.expected) << c.name;
  }
  Screen disc = DrawEllipse(320, 240, 2'000'000'000, 2'000'000'000);
  // The outline of a disc this large is far off the screen, so the whole screen must be fill.
  // Drawn would not tell the two colours apart.
  EXPECT_EQ(std::count(disc.begin(), disc.end(), Fill), NumPixels);
  // The absolute value of INT_MIN is 2,147,483,648, one more than the largest int.
  EXPECT_EQ(Drawn(DrawEllipse(320, 240, INT_MIN, 0)), Rectangle(0, 240, 639, 240));
  // Centre plus radius is INT_MIN + INT_MAX = -1, so this ellipse ends one column and one row
  // short of the screen.
  EXPECT_EQ(Drawn(DrawEllipse(INT_MIN, INT_MIN, INT_MAX, INT_MAX)), Extent{});
  EXPECT_EQ(Drawn(DrawEllipse(INT_MAX, 240, 1000, 1000)), Extent{});
}

TEST(RasterClipTest, FarShapesMatchTheReference) {
  // Edges between far points cross the screen here, so small errors in a slope could show. The
  // wedge from (320, 240), for instance, opens by one row to either side over nearly 2,000,000,000
  // columns.
  const Polygon polygons[] = {
      {{-32768, 100}, {32767, 300}, {400, 32767}},
      {{-32767, -32767}, {700, 200}, {32767, -32760}, {100, 479}},
      {{320, 240}, {2'000'000'000, 239}, {2'000'000'000, 241}},
      {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}},
      {{INT_MIN, 0}, {INT_MAX, 479}, {INT_MAX, 0}, {INT_MIN, 479}},
      {{-2'000'000'000, 2'000'000'000}, {600, 10}, {2'000'000'000, 1}, {10, 470}},
      {{-24680, -32510}, {25320, 32990}, {320, 480}, {320, 480}},
  };
  for (const Polygon& polygon : polygons) {
    Screen reference = Blank();
    ReferenceFillPolygon(reference.data(), polygon.data(), static_cast<int>(polygon.size()), Fill,
                         Outline);
    EXPECT_EQ(FirstDifference(DrawPolygon(polygon), reference), "") << Describe(polygon);
  }
  // The centres are off the screen or far below it, and one end of the ellipse reaches in: the
  // first ends at column -2,000,000,000 + 2,000,000,100 = 100, the second starts at row 0 and the
  // third ends at row 100. The fourth ends at row -1, just above the screen.
  const int ellipses[][4] = {
      {-2'000'000'000, 240, 2'000'000'100, 300},
      {320, 2'000'000'000, 5, 2'000'000'000},
      {320, -1000, 30000, 1100},
      {INT_MAX, INT_MIN, INT_MAX, INT_MAX},
  };
  for (const auto& e : ellipses) {
    Screen reference = Blank();
    ReferenceFillEllipse(reference.data(), e[0], e[1], e[2], e[3], Fill, Outline);
    EXPECT_EQ(FirstDifference(DrawEllipse(e[0], e[1], e[2], e[3]), reference), "")
        << e[0] << " " << e[1] << " " << e[2] << " " << e[3];
  }
}

// Random polygons of one family: `spread` is how far the points lie from a centre near the
// screen; `far_points` in 8 of them are anywhere in the whole int range.
struct PolygonFamily {
  const char* name;
  int cases;
  int min_points;
  int max_points;
  int spread;
  int far_points;
  // When set, a point after the first has a chance of 3 in 8 of being a copy of an earlier one.
  bool repeat_points;
};

Polygon RandomPolygon(std::mt19937& random, const PolygonFamily& family) {
  std::uniform_int_distribution<int> count(family.min_points, family.max_points);
  std::uniform_int_distribution<int> centre_x(-60, ScreenWidth + 60);
  std::uniform_int_distribution<int> centre_y(-60, ScreenHeight + 60);
  std::uniform_int_distribution<int> offset(-family.spread, family.spread);
  std::uniform_int_distribution<int> eighth(0, 7);
  std::uniform_int_distribution<int> anywhere(INT_MIN, INT_MAX);
  int cx = centre_x(random);
  int cy = centre_y(random);
  Polygon points(static_cast<std::size_t>(count(random)));
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The test for i > 0 keeps the range 0 to i - 1 valid: for the first point i - 1 would wrap
    // round to the largest size_t.
    if (family.repeat_points && i > 0 && eighth(random) < 3) {
      points[i] = points[std::uniform_int_distribution<std::size_t>(0, i - 1)(random)];
    } else if (eighth(random) < family.far_points) {
      points[i] = {anywhere(random), anywhere(random)};
    } else {
      // A braced list is evaluated from left to right, so x takes its random number before y and
      // the sequence of draws is fixed.
      points[i] = {cx + offset(random), cy + offset(random)};
    }
  }
  return points;
}

TEST(RasterReferenceTest, RandomPolygonsMatchPixelForPixel) {
  const PolygonFamily families[] = {
      {"small", 5000, 1, 6, 12, 0, false},
      {"small with repeated points", 2000, 3, 6, 12, 0, true},
      {"medium", 200, 3, 5, 150, 0, false},
      {"large", 25, 3, 5, 5000, 0, false},
      {"terrain-sized", 25, 4, 4, 33000, 0, false},
      {"far corners", 40, 3, 5, 100, 3, false},
  };
  std::mt19937 random(20240611);
  // Both screens serve for the whole run and must be blank when a case starts. ClearRows at the
  // end of a case is enough for that, because the comparison has by then shown that the two hold
  // the same pixels.
  Screen fast = Blank();
  Screen reference = Blank();
  for (const PolygonFamily& family : families) {
    int drawn = 0;
    for (int i = 0; i < family.cases; ++i) {
      Polygon polygon = RandomPolygon(random, family);
      int size = static_cast<int>(polygon.size());
      RasterFillPolygon(fast.data(), polygon.data(), size, Fill, Outline);
      ReferenceFillPolygon(reference.data(), polygon.data(), size, Fill, Outline);
      ASSERT_EQ(FirstDifference(fast, reference), "")
          << family.name << " case " << i << ":" << Describe(polygon);
      // The outline hides the fill along the edges; compare the fill alone as well.
      if (i % 8 == 0) {
        // This check builds several more whole screens, so it runs for one case in eight. The
        // reference interior still has the fill under the outline; for a small quad those pixels
        // must go first, as the rasterizer does not write them.
        Screen interior = Blank();
        ReferencePolygonInterior(interior.data(), polygon.data(), size, Fill);
        if (TakesSmallQuadPath(polygon)) RemoveOutline(interior, polygon);
        ASSERT_EQ(FirstDifference(InteriorOf(polygon), interior), "")
            << family.name << " interior, case " << i << ":" << Describe(polygon);
      }
      auto [top, bottom] =
          std::minmax_element(polygon.begin(), polygon.end(),
                              [](const PointType& a, const PointType& b) { return a.y < b.y; });
      // Looks before the rows are cleared, and counts a case when some fill is left visible beside
      // the outline.
      drawn += HasFill(reference, top->y, bottom->y);
      ClearRows(fast, top->y, bottom->y);
      ClearRows(reference, top->y, bottom->y);
    }
    // The comparison means something only when most cases fill pixels.
    EXPECT_GT(drawn, family.cases / 4) << family.name;
  }
}

// Cut off below a row, a polygon writes in the rows above exactly what it writes whole, and
// nothing below: fill and outline, small quads and large, points far off the screen, rows
// above, within and below the screen.
TEST(RasterTest, PolygonsCutBelowARowWriteTheRowsAboveAsWhole) {
  const PolygonFamily families[] = {
      {"small", 2000, 4, 4, 6, 0, false},
      {"medium", 300, 3, 5, 150, 0, false},
      {"large", 40, 3, 5, 5000, 0, false},
      {"far corners", 60, 3, 5, 100, 3, false},
  };
  std::mt19937 random(20270104);
  std::uniform_int_distribution<int> row(-20, ScreenHeight + 20);
  for (const PolygonFamily& family : families) {
    int cut = 0;
    for (int i = 0; i < family.cases; ++i) {
      const Polygon polygon = RandomPolygon(random, family);
      const int size = static_cast<int>(polygon.size());
      // One case in five cuts exactly at the row of a corner, where edges begin or end. The others
      // cut anywhere from 20 rows above the screen to 20 below it.
      const int last_row = i % 5 == 0 ? polygon[0].y : row(random);
      Screen expected = DrawPolygon(polygon);
      // last_row itself is still drawn, so last_row + 1 rows are kept: 99 keeps 100 rows, -5 keeps
      // none and 490 keeps the full 480.
      const auto kept = static_cast<std::size_t>(std::clamp(last_row + 1, 0, ScreenHeight));
      // Must come before the rows are blanked: a case tests the cut only if the whole polygon has
      // pixels below it.
      cut += std::any_of(expected.begin() + static_cast<std::ptrdiff_t>(kept * ScreenWidth),
                         expected.end(), [](uint8_t pixel) { return pixel != 0; });
      std::fill(expected.begin() + static_cast<std::ptrdiff_t>(kept * ScreenWidth), expected.end(),
                0);
      Screen screen = Blank();
      RasterFillPolygonAbove(screen.data(), polygon.data(), size, Fill, Outline, last_row);
      ASSERT_EQ(FirstDifference(screen, expected), "")
          << family.name << " case " << i << ", last row " << last_row << ":" << Describe(polygon);
    }
    // Most cases leave out some pixels, or the comparison says little.
    EXPECT_GT(cut, family.cases / 4) << family.name;
  }
}

// Quads of a few pixels, the most common shape of a picture: every shape of box up to
// 9 x 9, crossing, with repeated points or without area, inside the screen and across each
// of its edges and corners, with the same or different fill and outline colours.
TEST(RasterReferenceTest, RandomTinyQuadsMatchPixelForPixel) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> size(1, 9);
  std::uniform_int_distribution<int> place(0, 3);
  std::uniform_int_distribution<int> near_edge(-9, 9);
  std::uniform_int_distribution<int> colour(1, 3);
  // Picks a first column or row for the box: a quarter lie within 9 of the low edge, a quarter
  // within 9 of the high edge, and half anywhere on the screen.
  auto corner = [&](int extent) {
    switch (place(random)) {
      case 0:
        return near_edge(random);
      case 1:
        return extent + near_edge(random);
      default:
        return std::uniform_int_distribution<int>(0, extent - 1)(random);
    }
  };
  Screen fast = Blank();
  Screen reference = Blank();
  int small_on_screen = 0;
  for (int i = 0; i < 30000; ++i) {
    int left = corner(ScreenWidth);
    int top = corner(ScreenHeight);
    // A size of 1 puts the four points in one column, so the quad has no area. A size of 9 can
    // exceed the 8 x 8 box of the small-quad path, so quads on both sides of that limit are drawn.
    std::uniform_int_distribution<int> column(left, left + size(random) - 1);
    std::uniform_int_distribution<int> row(top, top + size(random) - 1);
    Polygon quad(4);
    for (PointType& point : quad) point = {column(random), row(random)};
    // In a quarter of the cases one of the other three points becomes a copy of the first.
    if (place(random) == 0) quad[std::uniform_int_distribution<int>(1, 3)(random)] = quad[0];
    // With three colours to choose from, fill and outline are equal in about a third of the cases.
    auto fill = static_cast<uint8_t>(colour(random));
    auto outline = static_cast<uint8_t>(colour(random));
    RasterFillPolygon(fast.data(), quad.data(), 4, fill, outline);
    ReferenceFillPolygon(reference.data(), quad.data(), 4, fill, outline);
    ASSERT_EQ(FirstDifference(fast, reference), "") << "case " << i << ":" << Describe(quad);
    auto [low, high] = std::minmax_element(
        quad.begin(), quad.end(), [](const PointType& a, const PointType& b) { return a.y < b.y; });
    auto [leftmost, rightmost] = std::minmax_element(
        quad.begin(), quad.end(), [](const PointType& a, const PointType& b) { return a.x < b.x; });
    // The conditions of TakesSmallQuadPath, counted to see how the cases divide between that path
    // and the general one.
    small_on_screen += low->y >= 0 && high->y < ScreenHeight && leftmost->x >= 0 &&
                       rightmost->x < ScreenWidth && high->y - low->y < 8 &&
                       rightmost->x - leftmost->x < 8;
    ClearRows(fast, low->y, high->y);
    ClearRows(reference, low->y, high->y);
  }
  // Both the quads wholly on the screen and those across its edges are many.
  EXPECT_GT(small_on_screen, 10000);
  // Fewer than 25,000 of 30,000 leaves more than 5,000 quads for the general path.
  EXPECT_LT(small_on_screen, 25000);
}

TEST(RasterReferenceTest, RandomEllipsesMatchPixelForPixel) {
  struct Family {
    const char* name;
    int cases;
    int max_radius;
    int centre_margin;
  } families[] = {
      {"clouds", 1500, 50, 60},
      {"large", 30, 2000, 1000},
      {"huge", 10, 2'000'000'000, 2'000'000},
  };
  std::mt19937 random(19920101);
  Screen fast = Blank();
  Screen reference = Blank();
  for (const Family& family : families) {
    // The range begins at minus an eighth of the largest radius, so zero and negative radii occur
    // too: the clouds have radii from -6 to 50.
    std::uniform_int_distribution<int> radius(-family.max_radius / 8, family.max_radius);
    std::uniform_int_distribution<int> x(-family.centre_margin, ScreenWidth + family.centre_margin);
    std::uniform_int_distribution<int> y(-family.centre_margin,
                                         ScreenHeight + family.centre_margin);
    for (int i = 0; i < family.cases; ++i) {
      int e[4] = {x(random), y(random), radius(random), radius(random)};
      RasterFillEllipse(fast.data(), e[0], e[1], e[2], e[3], Fill, Outline);
      ReferenceFillEllipse(reference.data(), e[0], e[1], e[2], e[3], Fill, Outline);
      ASSERT_EQ(FirstDifference(fast, reference), "")
          << family.name << " case " << i << ": " << e[0] << " " << e[1] << " " << e[2] << " "
          << e[3];
      // The ellipse reaches as far as the absolute value of its radius. With the negative value
      // the two rows would change places, and ClearRows would leave the old pixels for the next
      // case.
      int64_t y_radius = std::llabs(int64_t{e[3]});
      ClearRows(fast, e[1] - y_radius, e[1] + y_radius);
      ClearRows(reference, e[1] - y_radius, e[1] + y_radius);
    }
  }
}

// Coordinates run from -100 to 740 for x and y alike and come in no order, so the cases include
// swapped corners, clipped bars and bars wholly off the screen. Both sides get a blank screen for
// each case, so nothing has to be cleared.
TEST(RasterReferenceTest, RandomBarsMatchPixelForPixel) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-100, ScreenWidth + 100);
  for (int i = 0; i < 200; ++i) {
    int c[4] = {coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
    Screen reference = Blank();
    ReferenceBar(reference.data(), c[0], c[1], c[2], c[3], Fill);
    ASSERT_EQ(FirstDifference(DrawBar(c[0], c[1], c[2], c[3]), reference), "")
        << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
  }
}

}  // namespace
