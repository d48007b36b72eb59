// How one picture's cost splits between the stages: each stage alone over the same fixed
// seeds, on the headless host with graphics started, and the whole picture for the
// shares; prints the median time per picture of each and its share of the whole. The
// terrain and the whole picture are also timed against themselves with every quad
// rasterized, alternately in pairs, with how many quads the terrain leaves out.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/paired_timing.h"
#include "hosts/headless.h"
#include "palette/palette.h"
#include "picture/progress.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "platform/trace.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "shell/shell.h"

namespace {

// Suns and moons (four of each), from a few to a few thousand cloud puffs.
constexpr uint32_t Seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

// The sky stages' draws: band height 3, then 99 twice, so that neither the sun or moon nor the
// clouds come: the bands alone.
const std::vector<int> SkyBandsOnly = {1, 99, 99};

// Times are per picture: each iteration runs the stage once for every seed.
void PerPicture(benchmark::State& state) {
  state.counters["per_picture"] = benchmark::Counter(
      static_cast<double>(std::size(Seeds)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <void (*Stage)()>
void BM_Stage(benchmark::State& state) {
  for (auto _ : state) {
    for (uint32_t seed : Seeds) {
      SeedRandom(seed);
      Progress() = 1;
      Stage();
    }
  }
  PerPicture(state);
}

void BM_SkyBands(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < std::size(Seeds); ++i) {
      ScriptRandom(SkyBandsOnly);
      Progress() = 1;
      DrawSkyStages();
    }
  }
  PerPicture(state);
}

// The main cycle's drawing of one picture: clear, blank, sky with its chances, terrain,
// finish, palette.
void DrawWholePicture() {
  GeneratePalette(DrawPicture());
}

// DrawWholePicture with every terrain quad rasterized: DrawPicture's stages in its order.
void DrawWholePictureFillingEveryQuad() {
  ClearScreen();
  BlankScenePalette();
  DacColor sun_color = DrawSkyStages();
  RenderTerrainFillingEveryQuad();
  FinishProgress();
  GeneratePalette(sun_color);
}

// A stage with covered quads left out against the same stage with every quad rasterized,
// timed alternately in pairs (each of the seeds 1 to PairedSeeds once with each, every other
// pair in the reverse order): the machine's speed drifts more between two benchmarks than
// within a pair, so the median of the per-pair ratios holds still. What the cover saves
// varies much from terrain to terrain (over seeds 1-100 from none to two thirds of the
// terrain's time), so the pairs draw many. Run it pinned.
constexpr uint32_t PairedSeeds = 48;
constexpr int WarmUpPairs = 3;
constexpr int MeasuredPairs = 31;

template <void (*LeavingOut)(), void (*FillingEvery)()>
void BM_Paired(benchmark::State& state) {
  std::vector<double> leaving_ms, filling_ms, ratios;
  int pair = 0;
  for (auto _ : state) {
    double leaving_s = 0;
    double filling_s = 0;
    for (bool leaving : {pair % 2 == 0, pair % 2 != 0}) {
      double start_s = ThreadSeconds();
      for (uint32_t seed = 1; seed <= PairedSeeds; ++seed) {
        SeedRandom(seed);
        Progress() = 1;
        leaving ? LeavingOut() : FillingEvery();
      }
      (leaving ? leaving_s : filling_s) = ThreadSeconds() - start_s;
    }
    state.SetIterationTime(leaving_s + filling_s);
    if (pair++ < WarmUpPairs) continue;
    leaving_ms.push_back(leaving_s * 1e3 / PairedSeeds);
    filling_ms.push_back(filling_s * 1e3 / PairedSeeds);
    ratios.push_back(leaving_s / filling_s);
  }
  for (std::vector<double>* values : {&leaving_ms, &filling_ms, &ratios}) {
    std::sort(values->begin(), values->end());
  }
  state.counters["leaving_out_ms"] = SortedQuantile(leaving_ms, 0.5);
  state.counters["every_quad_ms"] = SortedQuantile(filling_ms, 0.5);
  state.counters["ratio_q1"] = SortedQuantile(ratios, 0.25);
  state.counters["ratio_median"] = SortedQuantile(ratios, 0.5);
  state.counters["ratio_q3"] = SortedQuantile(ratios, 0.75);
}

void ConfigurePaired(benchmark::internal::Benchmark* benchmark) {
  benchmark->Iterations(WarmUpPairs + MeasuredPairs)
      ->Repetitions(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// How many of a terrain's quads the rasterizer gets with and without the cover.
struct QuadCounts {
  long drawn = 0;      // handed to the platform
  long on_screen = 0;  // whose box reaches the screen: rasterized when every quad is
  long left_out = 0;   // left out of the rasterizer as covered
};

QuadCounts CountQuads(uint32_t seed) {
  SeedRandom(seed);
  Progress() = 1;
  QuadCounts counts;
  const uint64_t covered = CoveredPolyCount();
  TraceToMemory();
  RenderTerrain();
  StopTrace();
  const std::string trace = TakeTrace();
  for (auto at = trace.find("FillPoly 4 "); at != std::string::npos;
       at = trace.find("FillPoly 4 ", at + 1)) {
    ++counts.drawn;
    PointType points[4];
    const std::string line = trace.substr(at, trace.find('\n', at) - at);
    std::sscanf(line.c_str(), "FillPoly 4 %d %d %d %d %d %d %d %d", &points[0].x, &points[0].y,
                &points[1].x, &points[1].y, &points[2].x, &points[2].y, &points[3].x, &points[3].y);
    const bool off =
        std::all_of(points, points + 4, [](PointType p) { return p.x < 0; }) ||
        std::all_of(points, points + 4, [](PointType p) { return p.x >= ScreenWidth; }) ||
        std::all_of(points, points + 4, [](PointType p) { return p.y < 0; }) ||
        std::all_of(points, points + 4, [](PointType p) { return p.y >= ScreenHeight; });
    if (!off) ++counts.on_screen;
  }
  counts.left_out = static_cast<long>(CoveredPolyCount() - covered);
  return counts;
}

void PrintQuadCounts() {
  std::printf(
      "terrain quads: drawn, on the screen, left out as covered, rasterized on the screen\n");
  QuadCounts all;
  for (uint32_t seed = 1; seed <= PairedSeeds; ++seed) {
    const QuadCounts counts = CountQuads(seed);
    all.drawn += counts.drawn;
    all.on_screen += counts.on_screen;
    all.left_out += counts.left_out;
    if (seed > std::size(Seeds)) continue;
    std::printf("  seed %2u: %ld, %ld, %ld, %ld (%.2f of those on the screen)\n", seed,
                counts.drawn, counts.on_screen, counts.left_out, counts.on_screen - counts.left_out,
                static_cast<double>(counts.on_screen - counts.left_out) /
                    static_cast<double>(counts.on_screen));
  }
  std::printf(
      "  seeds 1-%u: %ld, %ld, %ld, %ld (%.2f)\n", PairedSeeds, all.drawn, all.on_screen,
      all.left_out, all.on_screen - all.left_out,
      static_cast<double>(all.on_screen - all.left_out) / static_cast<double>(all.on_screen));
}

void DrawOneSunOrMoon() {
  benchmark::DoNotOptimize(DrawSunOrMoon());
}

// The palette's cost does not depend on the sun's colour.
void GenerateOnePalette() {
  GeneratePalette(DacColor{50, 40, 30});
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Stage<RenderTerrain>)->Name("Terrain")->Apply(Configure);
BENCHMARK(BM_Stage<DrawClouds>)->Name("Clouds")->Apply(Configure);
BENCHMARK(BM_SkyBands)->Name("SkyBands")->Apply(Configure);
BENCHMARK(BM_Stage<DrawOneSunOrMoon>)->Name("SunOrMoon")->Apply(Configure);
BENCHMARK(BM_Stage<GenerateOnePalette>)->Name("Palette")->Apply(Configure);
BENCHMARK(BM_Stage<DrawWholePicture>)->Name("WholePicture")->Apply(Configure);
BENCHMARK(BM_Stage<RenderTerrainFillingEveryQuad>)->Name("TerrainEveryQuad")->Apply(Configure);
BENCHMARK(BM_Paired<RenderTerrain, RenderTerrainFillingEveryQuad>)
    ->Name("TerrainPaired")
    ->Apply(ConfigurePaired);
BENCHMARK(BM_Paired<DrawWholePicture, DrawWholePictureFillingEveryQuad>)
    ->Name("WholePicturePaired")
    ->Apply(ConfigurePaired);

}  // namespace

int main(int argc, char** argv) {
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host(std::vector<KeyStroke>{});
  SetHost(&host);
  StartGraphics();
  if (!GraphicsStarted()) {
    std::fprintf(stderr, "stages_bench: graphics did not start; run it where SVGA256.BGI is\n");
    return EXIT_FAILURE;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The stages run once per picture, except the clouds and the sun or moon, which the sky
  // draws by chance: their figures are per picture that has them.
  double whole = reporter.Median("WholePicture") / static_cast<double>(std::size(Seeds));
  std::printf("median per picture (ms) and share of the whole picture:\n");
  for (const char* stage : {"Terrain", "Clouds", "SkyBands", "SunOrMoon", "Palette"}) {
    double per_picture = reporter.Median(stage) / static_cast<double>(std::size(Seeds));
    std::printf("  %-10s %8.4f  %5.1f %%\n", stage, per_picture, 100 * per_picture / whole);
  }
  std::printf("  %-10s %8.4f\n", "whole", whole);
  for (const char* paired : {"TerrainPaired", "WholePicturePaired"}) {
    if (std::isnan(reporter.Counter(paired, "ratio_median"))) continue;
    std::printf(
        "%s, covered quads left out over every quad rasterized, seeds 1-%u in pairs: %.3f "
        "(quartiles %.3f-%.3f), %.4f ms against %.4f ms per picture\n",
        paired, PairedSeeds, reporter.Counter(paired, "ratio_median"),
        reporter.Counter(paired, "ratio_q1"), reporter.Counter(paired, "ratio_q3"),
        reporter.Counter(paired, "leaving_out_ms"), reporter.Counter(paired, "every_quad_ms"));
  }
  if (!std::isnan(reporter.Counter("TerrainPaired", "ratio_median"))) PrintQuadCounts();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
