// The cloud stage alone, on the headless host with graphics started, over fixed seeds.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/graphics.h"
#include "platform/hosts/headless.h"
#include "platform/hosts/host.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shell.h"

namespace {

// The stage draws from a dozen to a few thousand puffs depending on the seed, so each
// seed is its own case.
constexpr uint32_t Seeds[] = {1, 1234, 99999};

void BM_DrawClouds(benchmark::State& state) {
  const uint32_t seed = Seeds[state.range(0)];
  uint64_t draws = 0;
  for (auto _ : state) {
    SeedRandom(seed);
    DrawClouds();
    draws += RandomDrawCount();
  }
  // Random draws per run: about 6 per puff, so this shows how much cloud a seed makes.
  state.counters["draws"] =
      benchmark::Counter(static_cast<double>(draws), benchmark::Counter::kAvgIterations);
}
// Figures are medians of repeated runs.
BENCHMARK(BM_DrawClouds)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  HeadlessHost host(std::vector<uint8_t>{});
  SetHost(&host);
  StartGraphics();
  if (!GraphicsStarted()) {
    std::fprintf(stderr, "clouds_bench: graphics did not start; run it where SVGA256.BGI is\n");
    return EXIT_FAILURE;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
