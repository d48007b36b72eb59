// One recorded picture replayed through our drawing calls, through cairo, the
// general-purpose rasterizer, with the same fills and outlines, and as nothing but the
// writes our rasterizer made (the bound for any rasterizer); prints the ratios of the
// medians measured in this run.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/median_reporter.h"
#include "bench/recorded_picture.h"
#include "platform/graphics.h"
#include "platform/hosts/headless.h"
#include "platform/raster.h"
#include "shell/shell.h"

namespace {

// A picture with a moon, 110 stars, 1,118 cloud puffs and 45,225 terrain quads.
constexpr uint32_t PictureSeed = 14;

const RecordedPicture& Picture() {
  static const RecordedPicture picture = RecordPicture(PictureSeed);
  return picture;
}

void StartGraphicsForReplay() {
  static HeadlessHost host{std::vector<uint8_t>{}};
  SetHost(&host);
  ResetGraphics();
  StartGraphics();
}

void BM_PictureThroughOurCalls(benchmark::State& state) {
  const RecordedPicture& picture = Picture();
  StartGraphicsForReplay();
  for (auto _ : state) {
    ReplayThroughPlatform(picture);
    benchmark::DoNotOptimize(Framebuffer()[0]);
  }
  CallCounts counts = CountCalls(picture);
  state.counters["quads"] = static_cast<double>(counts.polygons);
  state.counters["ellipses"] = static_cast<double>(counts.ellipses);
  state.counters["bars"] = static_cast<double>(counts.bars);
}
BENCHMARK(BM_PictureThroughOurCalls)->Unit(benchmark::kMillisecond);

// The writes our rasterizer made for the picture, replayed as a memset per span and a store
// per pixel.
void BM_PictureAsWritesOnly(benchmark::State& state) {
  static const std::vector<RasterWrite> writes = [] {
    StartGraphicsForReplay();
    std::vector<RasterWrite> recorded;
    RecordRasterWrites(&recorded);
    ReplayThroughPlatform(Picture());
    RecordRasterWrites(nullptr);
    return recorded;
  }();
  std::vector<uint8_t> pixels(ScreenWidth * ScreenHeight);
  for (auto _ : state) {
    for (const RasterWrite& write : writes) {
      uint8_t* start = pixels.data() + std::ptrdiff_t{write.row} * ScreenWidth + write.first;
      if (write.first == write.last) {
        *start = write.colour;
      } else {
        std::memset(start, write.colour, static_cast<std::size_t>(write.last - write.first) + 1);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["writes"] = static_cast<double>(writes.size());
}
BENCHMARK(BM_PictureAsWritesOnly)->Unit(benchmark::kMillisecond);

// cairo on an 8-bit alpha surface: the colour index becomes the alpha value, written with
// the SOURCE operator and no antialiasing; pixel centres lie at +0.5.
void ReplayThroughCairo(cairo_t* cr, const RecordedPicture& picture) {
  using Kind = DrawingCall::Kind;
  double fill = 1;
  double outline = 1;
  for (const DrawingCall& call : picture.calls) {
    const int* v = call.values;
    switch (call.kind) {
      case Kind::FillStyle:
        fill = v[0] == EmptyFill ? 0 : (v[1] & 0xFF) / 255.0;
        break;
      case Kind::Colour:
        outline = (v[0] & 0xFF) / 255.0;
        break;
      case Kind::Bar:
        cairo_set_source_rgba(cr, 0, 0, 0, fill);
        cairo_rectangle(cr, v[0], v[1], v[2] - v[0] + 1, v[3] - v[1] + 1);
        cairo_fill(cr);
        break;
      case Kind::Poly: {
        const PointType* points = picture.points.data() + v[0];
        cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
        for (int i = 1; i < v[1]; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, fill);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, outline);
        cairo_stroke(cr);
        break;
      }
      case Kind::Ellipse:
        if (v[2] > 0 && v[3] > 0) {
          cairo_save(cr);
          cairo_translate(cr, v[0] + 0.5, v[1] + 0.5);
          cairo_scale(cr, v[2], v[3]);
          cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
          cairo_restore(cr);
          cairo_set_source_rgba(cr, 0, 0, 0, fill);
          cairo_fill(cr);
        }
        break;
      case Kind::Pixel:
        cairo_set_source_rgba(cr, 0, 0, 0, (v[2] & 0xFF) / 255.0);
        cairo_rectangle(cr, v[0], v[1], 1, 1);
        cairo_fill(cr);
        break;
      case Kind::Dac:
        break;
    }
  }
}

void BM_PictureThroughCairo(benchmark::State& state) {
  const RecordedPicture& picture = Picture();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, ScreenWidth, ScreenHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_line_width(cr, 1.0);
  for (auto _ : state) {
    ReplayThroughCairo(cr, picture);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PictureThroughCairo)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  arguments.push_back(repetitions.data());
  arguments.push_back(aggregates.data());
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = reporter.Median("BM_PictureThroughOurCalls");
  double cairo = reporter.Median("BM_PictureThroughCairo");
  double writes = reporter.Median("BM_PictureAsWritesOnly");
  std::printf("ratio ours/cairo: %.3f (1/%.1f)\n", ours / cairo, cairo / ours);
  std::printf("ratio ours/write-replay: %.2f\n", ours / writes);
  benchmark::Shutdown();
  return 0;
}
