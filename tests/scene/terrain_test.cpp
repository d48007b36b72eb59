#include "scene/terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "picture/index_map.h"
#include "picture/progress.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/random.h"
#include "platform/trace.h"
#include "scene/scene.h"
#include "shell/shell.h"
#include "tests/golden_trace.h"
#include "tests/support.h"

// Found by argument-dependent lookup from GoogleTest, so outside the unnamed namespace.
static bool operator==(PointType a, PointType b) {
  return a.x == b.x && a.y == b.y;
}

static std::ostream& operator<<(std::ostream& out, PointType p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

namespace {

constexpr int Columns = 201;
constexpr int MaxRows = 235;
constexpr PointType Start{320, 480};

struct Quad {
  int colour;
  std::array<PointType, 4> points;
};

// One run of the stage as the trace shows it: its draws, then its quads row by row, each
// row closed by one progress step.
struct TerrainRun {
  std::vector<std::string> draws;
  std::vector<std::vector<Quad>> rows;
  std::vector<std::string> unexpected;  // lines that are neither a quad nor a progress step

  const Quad& At(int z, int x) const {
    return rows.at(static_cast<std::size_t>(-20 - z)).at(static_cast<std::size_t>(x + 100));
  }
};

TerrainRun ParseRun(const std::vector<std::string>& lines) {
  TerrainRun run;
  std::vector<Quad> row;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with("Random ")) {
      if (!run.rows.empty() || !row.empty()) run.unexpected.push_back(line);
      run.draws.push_back(line);
    } else if (line.starts_with("FillPoly ")) {
      std::istringstream fields(line.substr(9));
      int count = 0;
      fields >> count;
      Quad quad{};
      for (auto& point : quad.points) fields >> point.x >> point.y;
      // The quad's colour: SetFillStyle(SolidFill, c) and SetColor(c) just before it.
      int fill = -1;
      if (i >= 2 && std::sscanf(lines[i - 2].c_str(), "SetFillStyle 1 %d", &fill) == 1 &&
          lines[i - 1] == "SetColor " + std::to_string(fill) && count == 4) {
        quad.colour = fill;
      } else {
        run.unexpected.push_back(line);
      }
      row.push_back(quad);
    } else if (line.starts_with("Bar 0 0 ")) {
      run.rows.push_back(std::move(row));
      row.clear();
    } else if (!line.starts_with("SetFillStyle ") && !line.starts_with("SetColor ") &&
               !line.starts_with("Bar ")) {
      run.unexpected.push_back(line);
    }
  }
  if (!row.empty()) run.unexpected.push_back("quads after the last progress step");
  return run;
}

class TerrainTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    Progress() = 1;  // as the sky stage leaves it
  }

  TerrainRun Render() {
    Trace();
    RenderTerrain();
    TerrainRun run = ParseRun(Trace());
    EXPECT_TRUE(run.unexpected.empty()) << run.unexpected.front();
    return run;
  }
};

bool Visible(const Quad& q) {
  return QuadOnScreen(q.points);
}

// Parameters whose terrain keeps a vertex on the screen down to the last row, -254.
const std::vector<int> EveryRowVisible = {0, 0, 0, 0, 39, 12, 0, 6, 12, 14, 14};

TEST_F(TerrainTest, AllZeroDrawsGiveTheKnownPointsAndColours) {
  ScriptRandom({});
  TerrainRun run = Render();
  EXPECT_TRUE(MatchesGoldenTrace("terrain_all_zero_draws", run.draws));
  struct Case {
    int z, x;
    PointType point;
    int colour;
  } cases[] = {
      {-20, -100, {211, 294}, 85},
      {-20, 0, {320, 272}, 85},
      {-20, 100, {428, 253}, 108},
      {-58, 100, {450, 286}, 123},  // the sum 132 folds back to 123
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run.At(c.z, c.x).points[0], c.point) << c.z << " " << c.x;
    EXPECT_EQ(run.At(c.z, c.x).colour, c.colour) << c.z << " " << c.x;
  }
  // The left vertex after the first row is column -100 of row -19, which is never drawn.
  EXPECT_EQ(run.At(-21, -100).points[3], (PointType{211, 294}));
}

TEST_F(TerrainTest, DrawsElevenParametersOrTwelveWithTheBandAddition) {
  struct Case {
    std::vector<int> script;
    std::vector<int> sizes;
    int first_colour;  // colour of (-100, -20): its band term shows the band scale
  } cases[] = {
      {{0, 6, 0}, {20, 10, 64, 40, 40, 100, 20, 20, 20, 15, 15}, 85},
      {{0, 7, 99}, {20, 10, 100, 64, 40, 40, 100, 20, 20, 20, 15, 15}, 108},
      {{0, 9, 0}, {20, 10, 100, 64, 40, 40, 100, 20, 20, 20, 15, 15}, 85},
      {{19, 8, 99, 63, 39, 39, 99, 19, 19, 19, 14, 14},
       {20, 10, 100, 64, 40, 40, 100, 20, 20, 20, 15, 15},
       -1},
  };
  for (const Case& c : cases) {
    ScriptRandom(c.script);
    TerrainRun run = Render();
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      int value = i < c.script.size() ? c.script[i] : 0;
      expected.push_back("Random " + std::to_string(c.sizes[i]) + " " + std::to_string(value));
    }
    EXPECT_EQ(run.draws, expected);
    EXPECT_EQ(RandomDrawCount(), c.sizes.size());
    if (c.first_colour >= 0) {
      EXPECT_EQ(run.At(-20, -100).colour, c.first_colour);
    }
  }
}

TEST_F(TerrainTest, FirstRowIsAFanFromBelowTheScreen) {
  SeedRandom(11);
  TerrainRun run = Render();
  const auto& row = run.rows.at(0);
  ASSERT_EQ(row.size(), Columns);
  // Column -100: its point, then the start point three times, a line without area.
  EXPECT_EQ(row[0].points[1], Start);
  EXPECT_EQ(row[0].points[2], Start);
  EXPECT_EQ(row[0].points[3], Start);
  for (std::size_t x = 1; x < row.size(); ++x) {
    EXPECT_EQ(row[x].points[1], Start) << x;
    EXPECT_EQ(row[x].points[2], Start) << x;
    EXPECT_EQ(row[x].points[3], row[x - 1].points[0]) << x;
  }
}

// Every row after the first joins the previous row: inner cells are near right, far right,
// far left, near left; column -100 is a wedge in row -21 and then a sliver of four rows.
TEST_F(TerrainTest, RowsJoinThePreviousRowAndTheLeftVertex) {
  std::vector<std::vector<int>> scripts = {
      {}, {3, 8, 50, 10, 20, 30, 40, 5, 10, 15, 7, 3}, EveryRowVisible};
  for (const auto& script : scripts) {
    ScriptRandom(script);
    TerrainRun run = Render();
    ASSERT_GE(run.rows.size(), 4u);
    const Quad& wedge = run.rows[1][0];
    EXPECT_EQ(wedge.points[1], run.rows[0][0].points[0]);
    EXPECT_EQ(wedge.points[2], Start);
    EXPECT_NE(wedge.points[3], Start);
    for (std::size_t r = 1; r < run.rows.size(); ++r) {
      const auto& row = run.rows[r];
      const auto& prev = run.rows[r - 1];
      ASSERT_EQ(row.size(), Columns);
      if (r >= 2) {
        // P(-100, z), P(-100, z + 1), P(-100, z + 3), P(-100, z + 2)
        PointType three_back = r >= 3 ? run.rows[r - 3][0].points[0] : run.rows[1][0].points[3];
        EXPECT_EQ(row[0].points[1], prev[0].points[0]) << r;
        EXPECT_EQ(row[0].points[2], three_back) << r;
        EXPECT_EQ(row[0].points[3], run.rows[r - 2][0].points[0]) << r;
      }
      for (std::size_t x = 1; x < row.size(); ++x) {
        EXPECT_EQ(row[x].points[1], prev[x].points[0]) << r << " " << x;
        EXPECT_EQ(row[x].points[2], prev[x - 1].points[0]) << r << " " << x;
        EXPECT_EQ(row[x].points[3], row[x - 1].points[0]) << r << " " << x;
      }
      for (const Quad& quad : row) {
        EXPECT_GE(quad.colour, 0);
        EXPECT_LE(quad.colour, TerrainLast);
      }
    }
  }
}

TEST_F(TerrainTest, EndsAfterTheFirstRowWithoutAVisibleQuadDrawnInFull) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SeedRandom(seed);
    Progress() = 1;
    TerrainRun run = Render();
    ASSERT_LT(run.rows.size(), MaxRows);
    const auto& last = run.rows.back();
    ASSERT_EQ(last.size(), Columns);
    EXPECT_TRUE(std::none_of(last.begin(), last.end(), Visible));
    for (std::size_t r = 0; r + 1 < run.rows.size(); ++r) {
      EXPECT_TRUE(std::any_of(run.rows[r].begin(), run.rows[r].end(), Visible)) << r;
    }
    // The invisible row counts on the progress bar like every other.
    EXPECT_EQ(Progress(), std::min<int>(1 + static_cast<int>(run.rows.size()), ProgressCap));
  }
}

TEST_F(TerrainTest, StopsAfterRowMinus254AndProjectsTheViewerRowsAtDepthOne) {
  ScriptRandom(EveryRowVisible);
  TerrainRun run = Render();
  ASSERT_EQ(run.rows.size(), MaxRows);
  EXPECT_TRUE(std::any_of(run.rows.back().begin(), run.rows.back().end(), Visible));
  EXPECT_EQ(Progress(), ProgressCap);
  // Rows -249 and -250 both lie at depth 1: the same columns, their own heights.
  bool heights_differ = false;
  for (int x = -100; x <= 100; ++x) {
    const PointType at_249 = run.At(-249, x).points[0];
    const PointType at_250 = run.At(-250, x).points[0];
    EXPECT_EQ(at_250.x, 250 * x + 320) << x;
    EXPECT_EQ(at_249.x, at_250.x) << x;
    heights_differ = heights_differ || at_249.y != at_250.y;
    // Depth -1 mirrors depth 1 through the screen centre.
    EXPECT_EQ(run.At(-251, x).points[0].x, 640 - at_250.x) << x;
  }
  EXPECT_TRUE(heights_differ);
  // The left vertex set after row -251 is P(-100, -250).
  EXPECT_EQ(run.At(-252, -100).points[3], run.At(-250, -100).points[0]);
}

TEST_F(TerrainTest, QuadOnScreenCountsOnlyVerticesWithinTheScreen) {
  struct Case {
    PointType point;
    bool on_screen;
  } cases[] = {
      {{0, 0}, true},     {{639, 479}, true},  {{639, 0}, true},      {{0, 479}, true},
      {{320, 240}, true}, {{-1, 0}, false},    {{640, 0}, false},     {{0, -1}, false},
      {{0, 480}, false},  {{320, 480}, false}, {{-30000, 20}, false},
  };
  constexpr PointType Off{-5, 700};
  for (const Case& c : cases) {
    for (int slot = 0; slot < 4; ++slot) {
      QuadPoints quad{Off, Off, Off, Off};
      quad[static_cast<std::size_t>(slot)] = c.point;
      EXPECT_EQ(QuadOnScreen(quad), c.on_screen) << c.point << " in slot " << slot;
    }
  }
  // A quad that covers the whole screen with all four corners off it is not counted.
  EXPECT_FALSE(QuadOnScreen({{{-10, -10}, {700, -10}, {700, 500}, {-10, 500}}}));
}

TEST_F(TerrainTest, FillQuadHandsItsPointsInOrderAndPaintsOneColour) {
  SetFillStyle(SolidFill, 77);
  SetColor(77);
  Trace();
  FillQuad({{{10, 10}, {10, 20}, {30, 20}, {30, 10}}});
  EXPECT_EQ(Trace(), std::vector<std::string>{"FillPoly 4 10 10 10 20 30 20 30 10"});
  for (int y = 10; y <= 20; ++y) {
    for (int x = 10; x <= 30; ++x) EXPECT_EQ(PixelAt(x, y), 77) << x << "," << y;
  }
  EXPECT_EQ(PixelAt(31, 15), 0);
}

// Over many pictures: 182 to 235 rows, the bar within its cap, 11 or 12 draws.
TEST_F(TerrainTest, RowCountAndProgressStayInRangeOverManySeeds) {
  constexpr std::string_view RowEnd = "\nSetFillStyle 1 253\n";
  for (uint32_t seed = 1; seed <= 200; ++seed) {
    SeedRandom(seed);
    Progress() = 1;
    TakeTrace();
    RenderTerrain();
    std::string trace = "\n" + TakeTrace();
    int rows = 0;
    for (auto at = trace.find(RowEnd); at != std::string::npos; at = trace.find(RowEnd, at + 1)) {
      ++rows;
    }
    EXPECT_GE(rows, 182) << seed;
    EXPECT_LE(rows, MaxRows) << seed;
    EXPECT_EQ(Progress(), std::min(1 + rows, ProgressCap)) << seed;
    EXPECT_TRUE(RandomDrawCount() == 11 || RandomDrawCount() == 12) << seed;
  }
}

// What one run of the terrain stage leaves, from the same start: its trace, the screen, its
// draws and the progress bar; and how many quads it left out of the rasterizer.
struct StageResult {
  std::string trace;
  std::vector<uint8_t> pixels;
  uint64_t draws;
  int progress;
  uint64_t covered;
};

std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin();
  std::size_t line_start = a.rfind('\n', at == 0 ? 0 : at - 1);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  return "first difference in the line of: " + a.substr(line_start, 80) + " / " +
         b.substr(line_start, 80);
}

class CoveredQuadsTest : public PlatformTest {
 protected:
  // The terrain of a picture of landscape-render's: start-up with its one title draw, then
  // the stages before the terrain.
  StageResult RenderPictureTerrain(uint32_t seed, void (*terrain)()) {
    Restart({'x', 27});
    StartUp(RunSettings::Seeded(seed));
    return RenderAfterSky(terrain);
  }
  // The terrain of seed `seed` after the sky stages of the same draws, on the machine of
  // the last call.
  StageResult RenderSeededTerrain(uint32_t seed, void (*terrain)()) {
    SeedRandom(seed);
    Progress() = 0;
    return RenderAfterSky(terrain);
  }

 private:
  StageResult RenderAfterSky(void (*terrain)()) {
    ClearScreen();
    BlankScenePalette();
    DrawSkyStages();
    TakeTrace();
    const uint64_t draws = RandomDrawCount();
    const uint64_t covered = CoveredPolyCount();
    terrain();
    const uint8_t* pixels = Framebuffer();
    return StageResult{TakeTrace(),
                       std::vector<uint8_t>(pixels, pixels + ScreenWidth * ScreenHeight),
                       RandomDrawCount() - draws, Progress(), CoveredPolyCount() - covered};
  }
};

void ExpectSameStage(const StageResult& every_quad, const StageResult& covered_left_out,
                     const std::string& what) {
  EXPECT_TRUE(every_quad.trace == covered_left_out.trace)
      << what << ": " << FirstDifference(every_quad.trace, covered_left_out.trace);
  EXPECT_TRUE(every_quad.pixels == covered_left_out.pixels) << what << ": the screens differ";
  EXPECT_EQ(every_quad.draws, covered_left_out.draws) << what;
  EXPECT_EQ(every_quad.progress, covered_left_out.progress) << what;
  EXPECT_EQ(every_quad.covered, 0u) << what;
}

std::size_t CountQuads(const std::string& trace) {
  std::size_t quads = 0;
  for (auto at = trace.find("FillPoly 4 "); at != std::string::npos;
       at = trace.find("FillPoly 4 ", at + 1)) {
    ++quads;
  }
  return quads;
}

// The quads that nearer rows paint over are only traced and counted, not rasterized: the
// calls with their values, the pixels, the draws and the bar stay what drawing every quad
// gives, while some third or more of the quads are left out.
TEST_F(CoveredQuadsTest, LeavingOutCoveredQuadsChangesNoCallPixelOrDraw) {
  std::size_t quads = 0;
  uint64_t covered = 0;
  auto compare = [&](const StageResult& every_quad, const StageResult& covered_left_out,
                     const std::string& what) {
    ExpectSameStage(every_quad, covered_left_out, what);
    quads += CountQuads(covered_left_out.trace);
    covered += covered_left_out.covered;
    EXPECT_GT(covered_left_out.covered, 0u) << what;
  };
  for (uint32_t seed : {3u, 8u, 10u, 17u, 18u, 19u, 21u, 24u}) {
    const StageResult reference = RenderPictureTerrain(seed, RenderTerrainFillingEveryQuad);
    const StageResult result = RenderPictureTerrain(seed, RenderTerrain);
    compare(reference, result, "picture of seed " + std::to_string(seed));
    // The start is landscape-render's: its picture is this screen with the strip cleared.
    FinishProgress();
    const std::vector<uint8_t> picture(Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight);
    Restart({'x', 27});
    EXPECT_EQ(RunProgram(RunSettings::Seeded(seed)), 0);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), Framebuffer())) << seed;
  }
  Restart({});
  StartGraphics();
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    const StageResult reference = RenderSeededTerrain(seed, RenderTerrainFillingEveryQuad);
    const StageResult result = RenderSeededTerrain(seed, RenderTerrain);
    compare(reference, result, "seed " + std::to_string(seed));
  }
  EXPECT_GT(covered * 3, quads);
}

// Notes, at every Tick while a picture is drawn, the progress bar's strip and whether every
// colour but the bar's is black.
class StripWatchingHost : public HeadlessHost {
 public:
  StripWatchingHost() : HeadlessHost({KeyStroke::Character('x'), KeyStroke::Character(27)}) {}
  void Tick(const ShownScreen& screen, KeySink&) override {
    uint64_t hash = 14695981039346656037u;
    for (int i = 0; i < (ProgressStripBottom + 1) * ScreenWidth; ++i) {
      hash = (hash ^ screen.indices[i]) * 1099511628211u;
    }
    strips.push_back(hash);
    for (int entry = 0; entry < NumDacEntries; ++entry) {
      if (entry == ProgressFilledColour || entry == ProgressEmptyColour) continue;
      if (!((*screen.dac)[static_cast<std::size_t>(entry)] == DacColor{})) scene_lit = true;
    }
  }
  std::vector<uint64_t> strips;
  bool scene_lit = false;
};

// While the picture is drawn, the host sees what drawing every quad shows: a quad left out
// leaves older pixels showing until nearer rows paint over them, black like it outside the
// strip, and quads that reach the strip are drawn. Seed 7's picture has 33 quads that reach
// the strip and that nearer rows paint over.
TEST_F(CoveredQuadsTest, WhileDrawingTheHostSeesWhatDrawingEveryQuadShows) {
  std::vector<uint64_t> strips[2];
  void (*terrains[2])() = {RenderTerrainFillingEveryQuad, RenderTerrain};
  for (int i = 0; i < 2; ++i) {
    Restart({});
    StripWatchingHost host;
    SetHost(&host);
    StartUp(RunSettings::Seeded(7));
    ClearScreen();
    BlankScenePalette();
    DrawSkyStages();
    terrains[i]();
    EXPECT_FALSE(host.scene_lit);
    strips[i] = host.strips;
    SetHost(nullptr);
  }
  EXPECT_GT(strips[0].size(), 500u);
  EXPECT_TRUE(strips[0] == strips[1]);
}

// The whole program on the headless host: a new picture, then a recolour.
class PictureTest : public PlatformTest {
 protected:
  void TearDown() override {
    SeedRandom(0);
    PlatformTest::TearDown();
  }
};

// The palette generator's 11 draws and 224 loads from `at` on; returns where it ended.
std::size_t ExpectPaletteRun(const std::vector<std::string>& lines, std::size_t at) {
  const int sizes[] = {100, 10, 10, 80, 43, 20, 40, 16, 100};
  for (int n : sizes) EXPECT_TRUE(lines.at(at++).starts_with("Random " + std::to_string(n) + " "));
  for (int k = 0; k < 128; ++k) EXPECT_TRUE(lines.at(at++).starts_with("SetDacColor "));
  EXPECT_TRUE(lines.at(at++).starts_with("Random 40 "));
  EXPECT_TRUE(lines.at(at++).starts_with("Random 100 "));
  for (int k = 0; k < 96; ++k) EXPECT_TRUE(lines.at(at++).starts_with("SetDacColor "));
  return at;
}

TEST_F(PictureTest, NewPictureRunsSkyTerrainFinishAndPaletteAndRecolourOnlyThePalette) {
  Restart({'x', 'c', 27});
  EXPECT_EQ(RunProgram(RunSettings::Seeded(4321)), 0);
  auto lines = Trace();
  auto blank_end = std::find(lines.begin(), lines.end(), "SetDacColor 255 0 0 0");
  ASSERT_NE(blank_end, lines.end());
  auto first_quad = std::find_if(blank_end, lines.end(),
                                 [](const std::string& l) { return l.starts_with("FillPoly "); });
  ASSERT_NE(first_quad, lines.end());
  // The terrain opens with its parameter draws, right before its first quad's colour.
  auto terrain_start = first_quad - 2;
  while (terrain_start[-1].starts_with("Random ")) --terrain_start;
  auto draws = first_quad - 2 - terrain_start;
  EXPECT_TRUE(draws == 11 || draws == 12) << draws;
  EXPECT_TRUE(terrain_start->starts_with("Random 20 "));
  // Whatever the sky draws comes first and holds no terrain quad.
  auto beep = std::find(first_quad, lines.end(), "ToneOn 220");
  ASSERT_NE(beep, lines.end());
  std::vector<std::string> terrain_lines(terrain_start, beep - 2);
  TerrainRun run = ParseRun(terrain_lines);
  EXPECT_TRUE(run.unexpected.empty());
  EXPECT_GE(run.rows.size(), 182u);
  for (const auto& row : run.rows) EXPECT_EQ(row.size(), Columns);
  // Then the finish: strip, beep, bar colours; then the palette, then the key.
  std::vector<std::string> finish(beep - 2, beep + 4);
  EXPECT_EQ(finish, (std::vector<std::string>{"SetFillStyle 0 0", "Bar 0 0 640 8", "ToneOn 220",
                                              "Wait 200", "ToneOff", "SetDacColor 253 63 63 63"}));
  auto at = static_cast<std::size_t>(beep - lines.begin()) + 4;
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(lines.at(at++).starts_with("Random 43 "));
  EXPECT_TRUE(lines.at(at++).starts_with("SetDacColor 254 "));
  at = ExpectPaletteRun(lines, at);
  EXPECT_EQ(lines.at(at++), "ReadKey 99");
  // The recolour runs the palette generator alone, then reads the next key.
  at = ExpectPaletteRun(lines, at);
  EXPECT_EQ(lines.at(at), "ReadKey 27");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "ToneOn 220"), 1);
}

}  // namespace
