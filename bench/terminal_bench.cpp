// The terminal host's presentation: averaging the screen into half-block cells and
// composing the codes, for a whole picture (a fresh terminal) and for an unchanged one; and
// the bytes of a real picture and of its recolour in each colour mode, and of the screen of
// black before it. bench/terminal_bytes.py measures the bytes of a whole run on a real
// pseudo-terminal. Run from the folder of the driver file.
#include <benchmark/benchmark.h>

#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "hosts/headless.h"
#include "hosts/terminal/detail/kitty_image.h"
#include "hosts/terminal/detail/sixel.h"
#include "hosts/terminal/detail/terminal_images.h"
#include "hosts/terminal/detail/terminal_screen.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

struct ShownPicture {
  std::vector<uint8_t> pixels;
  std::array<DacColor, NumDacEntries> dac;
};

// The first picture of a seed and its recolour, as the program presents them.
std::vector<ShownPicture> PictureAndRecolour(uint32_t seed) {
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host({KeyStroke::Character('x'), KeyStroke::Character('c')});
  std::vector<ShownPicture> shown;
  host.OnPresent([&] {
    if (!GraphicsStarted()) return;
    shown.push_back(
        {std::vector<uint8_t>(Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight), Dac()});
  });
  SetHost(&host);
  RunProgram(RunSettings::Seeded(seed));
  return shown;
}

constexpr ProbeAnswers::Pixels Cell{8, 16};

// What the canvas writes for one shown screen, the way the terminal host draws it: the
// picture in its frame, black around it.
void Draw(TerminalCanvas& canvas, const ShownPicture& picture, TerminalSize terminal,
          std::string& out) {
  CellLayout cells = PlaceCells(terminal, Cell);
  PictureSize size = cells.picture;
  canvas.SetFrame(cells.frame);
  if (canvas.LoadsPalette()) {
    canvas.DrawIndexedPicture(MajorityPicture(picture.pixels.data(), size), DacToRgb(picture.dac),
                              size, terminal, out);
  } else {
    canvas.DrawPicture(AveragePicture(picture.pixels.data(), picture.dac, size), size, terminal,
                       out);
  }
}

// Arguments: the colour mode, terminal columns and rows, and whether blanks are erased (as
// in xterm, VTE, kitty, tmux) or written as spaces. Counters: the bytes of the whole picture
// on a fresh terminal, and of the recolour that follows.
void BM_PictureAndRecolourBytes(benchmark::State& state) {
  static const std::vector<ShownPicture> shown = PictureAndRecolour(3);
  if (shown.size() < 2) {
    state.SkipWithError("no picture (is SVGA256.BGI here?)");
    return;
  }
  auto depth = static_cast<ColourDepth>(state.range(0));
  TerminalSize terminal{static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  auto blanks = static_cast<BlankCells>(state.range(3));
  const ShownPicture& picture = shown[shown.size() - 2];
  const ShownPicture& recoloured = shown.back();
  std::size_t picture_bytes = 0;
  std::size_t recolour_bytes = 0;
  for (auto _ : state) {
    TerminalCanvas canvas(depth, blanks);
    std::string out;
    Draw(canvas, picture, terminal, out);
    picture_bytes = out.size();
    out.clear();
    Draw(canvas, recoloured, terminal, out);
    recolour_bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["picture_bytes"] = static_cast<double>(picture_bytes);
  state.counters["recolour_bytes"] = static_cast<double>(recolour_bytes);
}
void PictureAndRecolourArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"mode", "columns", "rows", "erased"});
  for (ColourDepth depth :
       {ColourDepth::TrueColour, ColourDepth::LoadedPalette, ColourDepth::Palette256,
        ColourDepth::Palette16, ColourDepth::ConsolePalette}) {
    for (auto [columns, rows] : {std::pair{80, 25}, std::pair{200, 60}}) {
      for (BlankCells blanks : {BlankCells::Erased, BlankCells::Spaces}) {
        benchmark->Args({static_cast<int>(depth), columns, rows, static_cast<int>(blanks)});
      }
    }
  }
}
BENCHMARK(BM_PictureAndRecolourBytes)->Apply(PictureAndRecolourArguments);

// Arguments: the colour mode, terminal columns and rows, and whether blanks are erased or
// written as spaces. Counter: the bytes of the screen of black that the cells show while a
// picture is drawn (but in the palette modes, whose cells come in black through their
// entries), on a fresh terminal, as in every mode before the picture or its image.
void BM_BlackScreenBytes(benchmark::State& state) {
  auto depth = static_cast<ColourDepth>(state.range(0));
  TerminalSize terminal{static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  auto blanks = static_cast<BlankCells>(state.range(3));
  CellLayout cells = PlaceCells(terminal, Cell);
  PictureSize size = cells.picture;
  std::vector<Rgb> black(static_cast<std::size_t>(size.width * size.height), Rgb{0, 0, 0});
  std::size_t bytes = 0;
  for (auto _ : state) {
    TerminalCanvas canvas(depth, blanks);
    canvas.SetFrame(cells.frame);
    std::string out;
    canvas.Clear(out);
    canvas.DrawPicture(black, size, terminal, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
void BlackScreenArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"mode", "columns", "rows", "erased"});
  for (ColourDepth depth :
       {ColourDepth::TrueColour, ColourDepth::Palette256, ColourDepth::Palette16}) {
    for (auto [columns, rows] : {std::pair{80, 24}, std::pair{200, 60}}) {
      for (BlankCells blanks : {BlankCells::Erased, BlankCells::Spaces}) {
        benchmark->Args({static_cast<int>(depth), columns, rows, static_cast<int>(blanks)});
      }
    }
  }
}
BENCHMARK(BM_BlackScreenBytes)->Apply(BlackScreenArguments);

enum class ImageOutput { Sixel, Kitty, KittyPng, KittyRgb, KittyRgbPng };

std::string EncodeImage(ImageOutput output, const ShownPicture& picture, ImageArea area,
                        int registers = NumDacEntries) {
  switch (output) {
    case ImageOutput::Sixel:
      return EncodeSixelPicture(picture.pixels.data(), picture.dac, area, registers);
    case ImageOutput::Kitty:
      return EncodeKittyPicture(picture.pixels.data(), picture.dac, area, 1);
    case ImageOutput::KittyPng:
      return EncodeKittyPng(picture.pixels.data(), picture.dac, area, 1);
    case ImageOutput::KittyRgb:
      return EncodeKittyRgb(picture.pixels.data(), picture.dac, area, 1);
    case ImageOutput::KittyRgbPng:
      return EncodeKittyRgbPng(picture.pixels.data(), picture.dac, area, 1);
  }
  return {};
}

// Arguments: the image output (sixel, kitty as the host sends it, kitty's indexed PNG alone,
// its RGB pixels alone, its RGB PNG alone), terminal columns and rows, with cells of 8 x 16 pixels,
// the largest image the terminal takes (0: none said; xterm says 1000 x 1000) and the sixel colour
// registers. Counters: the bytes of the picture as an image and of its recolour, which is
// the image again in its new colours, and the image's width; the time is both.
void BM_ImageAndRecolourBytes(benchmark::State& state) {
  static const std::vector<ShownPicture> shown = PictureAndRecolour(3);
  if (shown.size() < 2) {
    state.SkipWithError("no picture (is SVGA256.BGI here?)");
    return;
  }
  auto output = static_cast<ImageOutput>(state.range(0));
  TerminalSize terminal{static_cast<int>(state.range(1)), static_cast<int>(state.range(2))};
  auto largest_side = static_cast<int>(state.range(3));
  std::optional<ProbeAnswers::Pixels> largest;
  if (largest_side > 0) largest = ProbeAnswers::Pixels{largest_side, largest_side};
  auto registers = static_cast<int>(state.range(4));
  ImageArea area = PlaceImage(terminal, Cell, largest).area;
  std::size_t picture_bytes = 0;
  std::size_t recolour_bytes = 0;
  for (auto _ : state) {
    std::string picture = EncodeImage(output, shown[shown.size() - 2], area, registers);
    std::string recolour = EncodeImage(output, shown.back(), area, registers);
    picture_bytes = picture.size();
    recolour_bytes = recolour.size();
    benchmark::DoNotOptimize(recolour.data());
  }
  state.counters["picture_bytes"] = static_cast<double>(picture_bytes);
  state.counters["recolour_bytes"] = static_cast<double>(recolour_bytes);
  state.counters["width"] = area.width;
}
void ImageAndRecolourArguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"output", "columns", "rows", "largest", "registers"});
  for (ImageOutput output : {ImageOutput::Sixel, ImageOutput::Kitty, ImageOutput::KittyPng,
                             ImageOutput::KittyRgb, ImageOutput::KittyRgbPng}) {
    // 490 x 368 (shrunk), 640 x 480 (1x), 1237 x 928, 1280 x 960 (2x), 1600 x 1200 and
    // xterm's largest, 1000 x 750.
    for (auto [columns, rows, largest] :
         {std::tuple{80, 25, 0}, std::tuple{80, 32, 0}, std::tuple{200, 60, 0},
          std::tuple{200, 62, 0}, std::tuple{200, 77, 0}, std::tuple{200, 60, 1000}}) {
      for (int registers : {NumDacEntries, 1024}) {
        if (output != ImageOutput::Sixel && registers != NumDacEntries) continue;
        benchmark->Args({static_cast<int>(output), columns, rows, largest, registers});
      }
    }
  }
}
BENCHMARK(BM_ImageAndRecolourBytes)
    ->Apply(ImageAndRecolourArguments)
    ->Unit(benchmark::kMillisecond);

// Arguments: the image output. Counters: the bytes of the picture and its scale; the time
// is of one picture. The largest image the host sends, as a terminal of 65535 x 65535 cells
// of 100000 x 100000 pixels gets it: the picture in the LargestImageBound.
void BM_LargestImage(benchmark::State& state) {
  static const std::vector<ShownPicture> shown = PictureAndRecolour(3);
  if (shown.size() < 2) {
    state.SkipWithError("no picture (is SVGA256.BGI here?)");
    return;
  }
  auto output = static_cast<ImageOutput>(state.range(0));
  ImageArea area = PlaceImage({65535, 65535}, {100000, 100000}, std::nullopt).area;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string picture = EncodeImage(output, shown[shown.size() - 2], area);
    bytes = picture.size();
    benchmark::DoNotOptimize(picture.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["width"] = area.width;
}
BENCHMARK(BM_LargestImage)
    ->ArgName("output")
    ->DenseRange(static_cast<int>(ImageOutput::Sixel), static_cast<int>(ImageOutput::KittyRgbPng))
    ->Unit(benchmark::kMillisecond);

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
Machine BenchMachine;
MachineScope BenchMachineBound(BenchMachine);

}  // namespace

BENCHMARK_MAIN();
