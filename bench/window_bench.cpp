// What one presentation of a picture costs the window host: the whole screen through the
// DAC into the window. Needs a display (DISPLAY, e.g. Xvfb); without one it says so and
// measures nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/graphics.h"
#include "platform/hosts/window.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shell.h"

namespace {

std::unique_ptr<Host> window;

void BM_PresentPicture(benchmark::State& state) {
  for (auto _ : state) window->Present(ScreenToShow(), KeyQueue());
}
BENCHMARK(BM_PresentPicture)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::printf("window_bench: no display (run it under Xvfb, e.g. xvfb-run); nothing measured\n");
    return EXIT_SUCCESS;
  }
  window = OpenWindowHost();
  if (!window) return EXIT_FAILURE;
  SetHost(window.get());
  StartGraphics();
  if (!GraphicsStarted()) {
    std::fprintf(stderr, "window_bench: graphics did not start; run it where SVGA256.BGI is\n");
    return EXIT_FAILURE;
  }
  // A real picture, so the conversion sees real indices.
  SeedRandom(14);
  DrawSkyStages();
  RenderTerrain();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetHost(nullptr);
  window.reset();
  return EXIT_SUCCESS;
}
