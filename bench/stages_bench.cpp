// How one picture's cost splits between the stages: each stage alone over the same fixed
// seeds, on the headless host with graphics started, and the whole picture for the
// shares; prints the median time per picture of each and its share of the whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "bench/median_reporter.h"
#include "hosts/headless.h"
#include "palette/palette.h"
#include "picture/progress.h"
#include "picture/shared.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "scene/scene.h"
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
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
