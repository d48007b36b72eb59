// The terminal host's presentation: averaging the screen into half-block cells and
// composing the codes, for a whole picture (a fresh terminal) and for an unchanged one.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "platform/hosts/terminal_screen.h"
#include "platform/machine.h"

namespace {

struct NoisyScreen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(ScreenWidth * ScreenHeight);
  std::array<DacColor, NumDacEntries> dac{};
  NoisyScreen() {
    std::mt19937 engine(1);
    for (auto& pixel : pixels) pixel = static_cast<uint8_t>(engine());
    for (auto& entry : dac) {
      entry = DacColor{static_cast<uint8_t>(engine() & 63), static_cast<uint8_t>(engine() & 63),
                       static_cast<uint8_t>(engine() & 63)};
    }
  }
};

// Arguments: terminal columns and rows.
void BM_PresentWholePicture(benchmark::State& state) {
  NoisyScreen screen;
  TerminalSize terminal{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  PictureSize size = FitPicture(terminal);
  std::size_t bytes = 0;
  for (auto _ : state) {
    TerminalCanvas canvas(ColourDepth::TrueColour);
    std::string out;
    canvas.DrawPicture(AveragePicture(screen.pixels.data(), screen.dac, size), size, terminal, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PresentWholePicture)->Args({80, 25})->Args({80, 50})->Args({200, 60});

void BM_PresentUnchangedPicture(benchmark::State& state) {
  NoisyScreen screen;
  TerminalSize terminal{80, 25};
  PictureSize size = FitPicture(terminal);
  TerminalCanvas canvas(ColourDepth::TrueColour);
  std::string out;
  canvas.DrawPicture(AveragePicture(screen.pixels.data(), screen.dac, size), size, terminal, out);
  for (auto _ : state) {
    out.clear();
    canvas.DrawPicture(AveragePicture(screen.pixels.data(), screen.dac, size), size, terminal, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PresentUnchangedPicture);

}  // namespace

namespace {

// The machine of the benchmarks' thread.
Machine machine;
MachineScope bound(machine);

}  // namespace

BENCHMARK_MAIN();
