// What one presentation costs the window host: a new picture (every pixel changed, through
// the DAC into the window), the same picture again (nothing to put), and the text screen's
// cursor moving by one cell, a change as small as its blink. Needs a display (DISPLAY,
// e.g. Xvfb); without one it says so and measures nothing.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "hosts/window/window.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/shell.h"

namespace {

std::unique_ptr<Host> BenchWindow;

// The picture in its colours and in their inverse, so that every present changes every pixel.
void BM_PresentNewPicture(benchmark::State& state) {
  ShownScreen screen = ScreenToShow();
  std::array<DacColor, NumDacEntries> inverse = *screen.dac;
  for (DacColor& colour : inverse) {
    colour = {static_cast<uint8_t>(63 - colour.red), static_cast<uint8_t>(63 - colour.green),
              static_cast<uint8_t>(63 - colour.blue)};
  }
  ShownScreen inverted = screen;
  inverted.dac = &inverse;
  bool flip = false;
  for (auto _ : state) {
    BenchWindow->Present(flip ? inverted : screen, KeyQueue());
    flip = !flip;
  }
}

void BM_PresentSamePicture(benchmark::State& state) {
  for (auto _ : state) BenchWindow->Present(ScreenToShow(), KeyQueue());
}

// A blank text screen whose cursor moves between two cells.
void BM_PresentCursorMove(benchmark::State& state) {
  ShownScreen screen = ScreenToShow();
  TextScreen shown{};
  shown.cells.fill(' ');
  shown.cursor_column = 1;
  shown.cursor_row = 25;
  TextScreen moved = shown;
  moved.cursor_column = 2;
  screen.picture = false;
  bool flip = false;
  for (auto _ : state) {
    screen.text = flip ? &moved : &shown;
    BenchWindow->Present(screen, KeyQueue());
    flip = !flip;
  }
}

void Presentation(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_PresentNewPicture)->Apply(Presentation);
BENCHMARK(BM_PresentSamePicture)->Apply(Presentation);
BENCHMARK(BM_PresentCursorMove)->Apply(Presentation);

}  // namespace

int main(int argc, char** argv) {
  Machine machine;
  MachineScope bound(machine);
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::printf("window_bench: no display (run it under Xvfb, e.g. xvfb-run); nothing measured\n");
    return EXIT_SUCCESS;
  }
  BenchWindow = OpenWindowHost({});
  if (!BenchWindow) return EXIT_FAILURE;
  SetHost(BenchWindow.get());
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
  BenchWindow.reset();
  return EXIT_SUCCESS;
}
