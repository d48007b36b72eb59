// The terrain stage alone and one whole picture, on a headless host with graphics started,
// with fixed seeds so every run draws the same pictures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "palette/palette.h"
#include "platform/graphics.h"
#include "platform/hosts/headless.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shared.h"
#include "shell/shell.h"

namespace {

constexpr uint32_t Seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

class HeadlessGraphics {
 public:
  HeadlessGraphics() : host_(std::vector<uint8_t>{}) {
    SetHost(&host_);
    ResetGraphics();
    StartGraphics();
  }
  ~HeadlessGraphics() { SetHost(nullptr); }
  HeadlessGraphics(const HeadlessGraphics&) = delete;
  HeadlessGraphics& operator=(const HeadlessGraphics&) = delete;

 private:
  HeadlessHost host_;
};

void CountPictures(benchmark::State& state) {
  state.counters["picture"] = benchmark::Counter(
      static_cast<double>(std::size(Seeds)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each iteration draws the terrains of all seeds; "picture" is the time per seed.
void BM_RenderTerrain(benchmark::State& state) {
  HeadlessGraphics graphics;
  if (!GraphicsStarted()) {
    state.SkipWithError("graphics did not start: run from the folder of SVGA256.BGI");
    return;
  }
  for (auto _ : state) {
    for (uint32_t seed : Seeds) {
      SeedRandom(seed);
      Progress = 1;
      RenderTerrain();
    }
  }
  CountPictures(state);
}
BENCHMARK(BM_RenderTerrain)->Unit(benchmark::kMillisecond);

// One pass of the main cycle's drawing per seed: clear, blank, sky, terrain, finish, palette.
void BM_WholePicture(benchmark::State& state) {
  HeadlessGraphics graphics;
  if (!GraphicsStarted()) {
    state.SkipWithError("graphics did not start: run from the folder of SVGA256.BGI");
    return;
  }
  for (auto _ : state) {
    for (uint32_t seed : Seeds) {
      SeedRandom(seed);
      ClearScreen();
      BlankScenePalette();
      DrawSky();
      RenderTerrain();
      FinishProgress();
      GeneratePalette();
    }
  }
  CountPictures(state);
}
BENCHMARK(BM_WholePicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
