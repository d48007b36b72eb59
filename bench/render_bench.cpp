// What landscape-render pays per picture, without the process start: the whole program
// on the headless host up to its first picture (drawing), the same with the picture
// written as a PNG file (drawing plus encoding), and the encoders alone on recorded
// pictures. The first writer's settings (libpng, zlib level 6, unfiltered rows) stay here
// as the yardstick the PNG writer is measured against. With --trace, the drawing thread pays
// for the trace's records (DrawTraced against Draw) and the output thread turns them into
// lines (TraceLines).
#include <benchmark/benchmark.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "files/png_file.h"
#include "hosts/headless.h"
#include "platform/graphics.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "shell/shell.h"

namespace {

constexpr uint32_t Seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
const PngTexts Texts = {{"Software", "landscape-render"},
                        {"Seed", "1"},
                        {"Keys", "x"},
                        {"Title draws", "1"},
                        {"Picture", "1"}};

struct Picture {
  std::vector<uint8_t> pixels;
  std::array<DacColor, NumDacEntries> dac;
  ScreenPicture View() const { return {pixels.data(), &dac}; }
};

using Encoder = bool (*)(std::FILE*, const ScreenPicture&, const PngTexts&, std::string&);

// The first writer: libpng's defaults (zlib level 6) with unfiltered rows.
bool WriteLibpngLevel6Unfiltered(std::FILE* file, const ScreenPicture& picture,
                                 const PngTexts& texts, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "libpng failed";
    return false;
  }
  std::array<png_color, NumDacEntries> palette;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const DacColor& colour = (*picture.dac)[i];
    palette[i] = {WidenComponent(colour.red), WidenComponent(colour.green),
                  WidenComponent(colour.blue)};
  }
  std::vector<png_text> chunks(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    chunks[i].compression = PNG_TEXT_COMPRESSION_NONE;
    chunks[i].key = const_cast<char*>(texts[i].first.c_str());
    chunks[i].text = const_cast<char*>(texts[i].second.c_str());
    chunks[i].text_length = texts[i].second.size();
  }
  std::vector<png_bytep> rows(ScreenHeight);
  for (std::size_t y = 0; y < rows.size(); ++y) {
    rows[y] = const_cast<png_bytep>(picture.pixels + y * ScreenWidth);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), NumDacEntries);
  png_set_text(png, info, chunks.data(), static_cast<int>(chunks.size()));
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0;
}

// Runs the program on the headless host until its first picture is shown, then calls
// `shown` and ends. Each run has a new machine, as landscape-render's does: on the last
// run's machine, graphics would be started and the title's presentation, the last run's
// picture still on the screen, taken for a picture too. With `take_trace`, the run's trace
// is recorded into blocks handed to it, the last when the run has ended.
using TraceBlockTaker = std::function<void(std::vector<char>&)>;
template <typename Shown>
void RenderFirstPicture(uint32_t seed, Shown shown, const TraceBlockTaker& take_trace = {}) {
  Machine machine;
  MachineScope bound(machine);
  if (take_trace) TraceToBlocks(take_trace);
  HeadlessHost host({KeyStroke::Character('x'), KeyStroke::Character(key::Escape)});
  host.OnPresent([&] {
    if (GraphicsStarted()) shown();
  });
  SetHost(&host);
  RunProgram(RunSettings::Seeded(seed));
  StopTrace();
}

std::vector<Picture> RecordPictures() {
  std::vector<Picture> pictures;
  for (uint32_t seed : Seeds) {
    RenderFirstPicture(seed, [&] {
      pictures.push_back({{Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight}, Dac()});
    });
  }
  return pictures;
}

std::FILE* Sink() {
  static std::FILE* sink = std::fopen("/dev/null", "wb");
  return sink;
}

void PerPicture(benchmark::State& state) {
  state.counters["per_picture"] = benchmark::Counter(
      static_cast<double>(std::size(Seeds)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Draw(benchmark::State& state) {
  for (auto _ : state) {
    for (uint32_t seed : Seeds) RenderFirstPicture(seed, [] {});
  }
  PerPicture(state);
}

// The drawing with the trace recorded into blocks, which are dropped as they fill.
void BM_DrawTraced(benchmark::State& state) {
  std::size_t bytes = 0;
  // Leaving the block as it is hands its storage back for the run's next records.
  TraceBlockTaker count = [&bytes](std::vector<char>& block) { bytes += block.size(); };
  for (auto _ : state) {
    for (uint32_t seed : Seeds)
      RenderFirstPicture(
          seed, [] {}, count);
  }
  benchmark::DoNotOptimize(bytes);
  PerPicture(state);
}

// The records of the pictures turned into lines.
void BM_TraceLines(benchmark::State& state) {
  std::vector<std::vector<char>> blocks;
  TraceBlockTaker keep = [&blocks](std::vector<char>& block) {
    blocks.push_back(std::move(block));
  };
  for (uint32_t seed : Seeds)
    RenderFirstPicture(
        seed, [] {}, keep);
  TraceFormatter formatter;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::vector<char>& block : blocks) {
      bytes += formatter.Lines(block.data(), block.size()).size();
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["lines_MB_per_picture"] = static_cast<double>(bytes) / 1e6 /
                                           static_cast<double>(state.iterations()) /
                                           static_cast<double>(std::size(Seeds));
  PerPicture(state);
}

template <Encoder Encode>
void BM_DrawAndEncode(benchmark::State& state) {
  std::string error;
  for (auto _ : state) {
    for (uint32_t seed : Seeds) {
      RenderFirstPicture(seed, [&] {
        if (!Encode(Sink(), ScreenPicture{Framebuffer(), &Dac()}, Texts, error)) std::abort();
      });
    }
  }
  PerPicture(state);
}

template <Encoder Encode>
void BM_Encode(benchmark::State& state) {
  static const std::vector<Picture> pictures = RecordPictures();
  std::string error;
  for (auto _ : state) {
    for (const Picture& picture : pictures) {
      if (!Encode(Sink(), picture.View(), Texts, error)) std::abort();
    }
  }
  PerPicture(state);
}

std::size_t EncodedBytes(Encoder encode, const Picture& picture) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  std::string error;
  if (!encode(memory, picture.View(), Texts, error)) std::abort();
  std::fclose(memory);
  std::free(buffer);
  return size;
}

// File sizes of the new writer against the first one's over more seeds than are timed:
// the total, the largest ratio of any one picture and how many files are larger.
void CompareSizes(uint32_t seeds) {
  double first_total = 0;
  double total = 0;
  double worst = 0;
  uint32_t worst_seed = 0;
  uint32_t larger = 0;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    RenderFirstPicture(seed, [&] {
      Picture picture{{Framebuffer(), Framebuffer() + ScreenWidth * ScreenHeight}, Dac()};
      auto first = static_cast<double>(EncodedBytes(WriteLibpngLevel6Unfiltered, picture));
      auto bytes = static_cast<double>(EncodedBytes(WritePng, picture));
      first_total += first;
      total += bytes;
      if (bytes > first) ++larger;
      if (bytes / first > worst) {
        worst = bytes / first;
        worst_seed = seed;
      }
    });
  }
  std::printf(
      "  bytes per picture %8.0f -> %8.0f  (%.3fx over seeds 1-%u; largest %.3fx, seed %u; "
      "%u files larger)\n",
      first_total / seeds, total / seeds, total / first_total, seeds, worst, worst_seed, larger);
}

void Configure(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Draw)->Name("Draw")->Apply(Configure);
BENCHMARK(BM_DrawTraced)->Name("DrawTraced")->Apply(Configure);
BENCHMARK(BM_TraceLines)->Name("TraceLines")->Apply(Configure);
BENCHMARK(BM_DrawAndEncode<WriteLibpngLevel6Unfiltered>)
    ->Name("DrawAndEncodeFirstWriter")
    ->Apply(Configure);
BENCHMARK(BM_DrawAndEncode<WritePng>)->Name("DrawAndEncode")->Apply(Configure);
BENCHMARK(BM_Encode<WriteLibpngLevel6Unfiltered>)->Name("EncodeFirstWriter")->Apply(Configure);
BENCHMARK(BM_Encode<WritePng>)->Name("Encode")->Apply(Configure);

}  // namespace

int main(int argc, char** argv) {
  std::FILE* probe = std::fopen("SVGA256.BGI", "rb");
  if (probe == nullptr) {
    std::fprintf(stderr, "render_bench: run it where SVGA256.BGI is\n");
    return EXIT_FAILURE;
  }
  std::fclose(probe);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto per_picture = [&](const char* name) {
    return reporter.Median(name) / static_cast<double>(std::size(Seeds));
  };
  std::printf("median per picture (ms), first writer -> WritePng:\n");
  std::printf("  draw              %8.3f\n", per_picture("Draw"));
  std::printf("  draw and encode   %8.3f -> %8.3f  (%.2fx)\n",
              per_picture("DrawAndEncodeFirstWriter"), per_picture("DrawAndEncode"),
              per_picture("DrawAndEncode") / per_picture("DrawAndEncodeFirstWriter"));
  std::printf("  encode            %8.3f -> %8.3f  (%.2fx)\n", per_picture("EncodeFirstWriter"),
              per_picture("Encode"), per_picture("Encode") / per_picture("EncodeFirstWriter"));
  CompareSizes(1000);
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
