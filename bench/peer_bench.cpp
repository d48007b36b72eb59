// One recorded picture replayed through our drawing calls, through cairo, the
// general-purpose rasterizer, with the same fills and outlines, and as nothing but the
// writes our rasterizer made (the bound for any rasterizer) and as only the writes that stay
// on the screen (the bound without overdraw); ours and cairo's also with the picture written
// as a PNG file by each one's own writer; ours and the write replay also timed in
// alternating pairs. Prints the ratios measured in this run and how much of the picture is
// painted over.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "bench/paired_timing.h"
#include "bench/recorded_picture.h"
#include "files/png_file.h"
#include "hosts/headless.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/raster/raster.h"
#include "shell/shell.h"

namespace {

// A picture with a moon, 110 stars, 1,118 cloud puffs and 45,225 terrain quads.
constexpr uint32_t PictureSeed = 14;

const RecordedPicture& Picture() {
  static const RecordedPicture picture = RecordPicture(PictureSeed);
  return picture;
}

void StartGraphicsForReplay() {
  static HeadlessHost host{std::vector<KeyStroke>{}};
  static Machine machine;
  static MachineScope bound(machine);
  SetHost(&host);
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

std::FILE* NullFile() {
  static std::FILE* null_file = std::fopen("/dev/null", "wb");
  return null_file;
}

// The picture drawn and written as landscape-render writes it.
void BM_PictureThroughOurCallsToPng(benchmark::State& state) {
  const RecordedPicture& picture = Picture();
  StartGraphicsForReplay();
  const PngTexts texts = {{"Seed", std::to_string(PictureSeed)}};
  std::string error;
  for (auto _ : state) {
    ReplayThroughPlatform(picture);
    if (!WritePng(NullFile(), ScreenPicture{Framebuffer(), &Dac()}, texts, error)) std::abort();
  }
}
BENCHMARK(BM_PictureThroughOurCallsToPng)->Unit(benchmark::kMillisecond);

// The writes our rasterizer made for the picture, in order, each with the polygon that made
// it (-1 for other calls). PutPixel stores without the rasterizer and is not among them.
struct PictureWrites {
  std::vector<RasterWrite> writes;
  std::vector<long> polygon;
  long polygons = 0;
};

const PictureWrites& Writes() {
  static const PictureWrites recorded = [] {
    const RecordedPicture& picture = Picture();
    StartGraphicsForReplay();
    PictureWrites result;
    RecordRasterWrites(&result.writes);
    for (const DrawingCall& call : picture.calls) {
      ReplayCall(picture, call);
      bool polygon = call.kind == DrawingCall::Kind::Poly;
      result.polygon.resize(result.writes.size(), polygon ? result.polygons : -1);
      if (polygon) ++result.polygons;
    }
    RecordRasterWrites(nullptr);
    return result;
  }();
  return recorded;
}

// What of the writes stays on the screen: for each pixel the last write over it, those
// pixels as spans (a run of one write's pixels on a row is one span), and how much was
// painted over.
struct VisibleWrites {
  std::vector<RasterWrite> spans;
  long pixels_written = 0;
  long pixels_painted = 0;  // pixels written at least once
  long polygon_pixels_written = 0;
  long polygon_pixels_painted = 0;  // pixels written at least once by a polygon
  long polygons_drawn = 0;          // polygons with at least one pixel written
  long polygons_hidden = 0;         // of those, polygons of which no pixel stays
};

VisibleWrites FindVisibleWrites(const PictureWrites& recorded) {
  VisibleWrites visible;
  std::vector<long> last(ScreenWidth * ScreenHeight, -1);
  std::vector<bool> polygon_painted(ScreenWidth * ScreenHeight);
  for (std::size_t i = 0; i < recorded.writes.size(); ++i) {
    const RasterWrite& write = recorded.writes[i];
    long* row = last.data() + std::ptrdiff_t{write.row} * ScreenWidth;
    std::fill(row + write.first, row + write.last + 1, static_cast<long>(i));
    visible.pixels_written += write.last - write.first + 1;
    if (recorded.polygon[i] < 0) continue;
    visible.polygon_pixels_written += write.last - write.first + 1;
    auto painted = polygon_painted.begin() + std::ptrdiff_t{write.row} * ScreenWidth;
    std::fill(painted + write.first, painted + write.last + 1, true);
  }
  std::vector<bool> polygon_drawn(static_cast<std::size_t>(recorded.polygons));
  std::vector<bool> polygon_shows(static_cast<std::size_t>(recorded.polygons));
  for (long owner : recorded.polygon) {
    if (owner >= 0) polygon_drawn[static_cast<std::size_t>(owner)] = true;
  }
  for (int y = 0; y < ScreenHeight; ++y) {
    const long* row = last.data() + std::ptrdiff_t{y} * ScreenWidth;
    for (int x = 0; x < ScreenWidth;) {
      int end = x;
      while (end + 1 < ScreenWidth && row[end + 1] == row[x]) ++end;
      if (row[x] >= 0) {
        auto write = static_cast<std::size_t>(row[x]);
        visible.spans.push_back({static_cast<int16_t>(y), static_cast<int16_t>(x),
                                 static_cast<int16_t>(end), recorded.writes[write].colour});
        visible.pixels_painted += end - x + 1;
        long owner = recorded.polygon[write];
        if (owner >= 0) polygon_shows[static_cast<std::size_t>(owner)] = true;
      }
      x = end + 1;
    }
  }
  visible.polygon_pixels_painted = std::count(polygon_painted.begin(), polygon_painted.end(), true);
  for (std::size_t i = 0; i < polygon_drawn.size(); ++i) {
    if (polygon_drawn[i]) ++visible.polygons_drawn;
    if (polygon_drawn[i] && !polygon_shows[i]) ++visible.polygons_hidden;
  }
  return visible;
}

const VisibleWrites& Visible() {
  static const VisibleWrites visible = FindVisibleWrites(Writes());
  return visible;
}

// The writes replayed into `pixels` as a memset per span and a store per pixel.
void ReplayWritesOnce(const std::vector<RasterWrite>& writes, std::vector<uint8_t>& pixels) {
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

void ReplayWrites(benchmark::State& state, const std::vector<RasterWrite>& writes) {
  std::vector<uint8_t> pixels(ScreenWidth * ScreenHeight);
  for (auto _ : state) ReplayWritesOnce(writes, pixels);
  state.counters["writes"] = static_cast<double>(writes.size());
}

// All the writes our rasterizer made for the picture, overdraw included.
void BM_PictureAsWritesOnly(benchmark::State& state) {
  ReplayWrites(state, Writes().writes);
}
BENCHMARK(BM_PictureAsWritesOnly)->Unit(benchmark::kMillisecond);

// Only the pixels that stay on the screen, each written once: the bound for drawing
// without overdraw.
void BM_PictureAsVisibleWritesOnly(benchmark::State& state) {
  ReplayWrites(state, Visible().spans);
}
BENCHMARK(BM_PictureAsVisibleWritesOnly)->Unit(benchmark::kMillisecond);

// Our drawing calls against the write replay, timed alternately in pairs (one replay of
// each, every other pair in the reverse order): the machine's speed drifts by far more
// between two benchmarks seconds apart than within a pair, so the median of the per-pair
// ratios holds still where the ratio of two benchmarks' medians does not. Run it pinned.
constexpr int WarmUpPairs = 10;
constexpr int MeasuredPairs = 401;

void BM_OursAgainstWriteReplay(benchmark::State& state) {
  const RecordedPicture& picture = Picture();
  StartGraphicsForReplay();
  const std::vector<RasterWrite>& writes = Writes().writes;
  std::vector<uint8_t> pixels(ScreenWidth * ScreenHeight);
  std::vector<double> ours_ms, replay_ms, ratios;
  int pair = 0;
  for (auto _ : state) {
    double ours_s = 0;
    double replay_s = 0;
    for (bool draw_ours : {pair % 2 == 0, pair % 2 != 0}) {
      double start_s = ThreadSeconds();
      if (draw_ours) {
        ReplayThroughPlatform(picture);
        benchmark::DoNotOptimize(Framebuffer()[0]);
        ours_s = ThreadSeconds() - start_s;
      } else {
        ReplayWritesOnce(writes, pixels);
        replay_s = ThreadSeconds() - start_s;
      }
    }
    state.SetIterationTime(ours_s + replay_s);
    if (pair++ < WarmUpPairs) continue;
    ours_ms.push_back(ours_s * 1e3);
    replay_ms.push_back(replay_s * 1e3);
    ratios.push_back(ours_s / replay_s);
  }
  for (std::vector<double>* values : {&ours_ms, &replay_ms, &ratios}) {
    std::sort(values->begin(), values->end());
  }
  state.counters["ours_ms"] = SortedQuantile(ours_ms, 0.5);
  state.counters["replay_ms"] = SortedQuantile(replay_ms, 0.5);
  state.counters["ratio_q1"] = SortedQuantile(ratios, 0.25);
  state.counters["ratio_median"] = SortedQuantile(ratios, 0.5);
  state.counters["ratio_q3"] = SortedQuantile(ratios, 0.75);
}
BENCHMARK(BM_OursAgainstWriteReplay)
    ->Iterations(WarmUpPairs + MeasuredPairs)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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

// A context that draws as our calls do: no antialiasing, each shape's colour written over
// what is there, one-pixel outlines.
cairo_t* CreateReplayContext(cairo_surface_t* surface) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_line_width(cr, 1.0);
  return cr;
}

void BM_PictureThroughCairo(benchmark::State& state) {
  const RecordedPicture& picture = Picture();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, ScreenWidth, ScreenHeight);
  cairo_t* cr = CreateReplayContext(surface);
  for (auto _ : state) {
    ReplayThroughCairo(cr, picture);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[0]);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PictureThroughCairo)->Unit(benchmark::kMillisecond);

cairo_status_t DropBytes(void*, const unsigned char*, unsigned int) {
  return CAIRO_STATUS_SUCCESS;
}

// The picture drawn by cairo and written by cairo's own PNG writer.
void BM_PictureThroughCairoToPng(benchmark::State& state) {
  const RecordedPicture& picture = Picture();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, ScreenWidth, ScreenHeight);
  cairo_t* cr = CreateReplayContext(surface);
  for (auto _ : state) {
    ReplayThroughCairo(cr, picture);
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, DropBytes, nullptr) != CAIRO_STATUS_SUCCESS) {
      std::abort();
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PictureThroughCairoToPng)->Unit(benchmark::kMillisecond);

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
  // A ratio is printed only when both of its benchmarks ran (a filter may leave some out).
  const auto both_ran = [](double a, double b) { return !std::isnan(a) && !std::isnan(b); };
  double ours = reporter.Median("BM_PictureThroughOurCalls");
  double cairo = reporter.Median("BM_PictureThroughCairo");
  double writes = reporter.Median("BM_PictureAsWritesOnly");
  if (both_ran(ours, cairo)) {
    std::printf("ratio ours/cairo: %.3f (1/%.1f)\n", ours / cairo, cairo / ours);
  }
  if (both_ran(ours, writes)) std::printf("ratio ours/write-replay: %.2f\n", ours / writes);
  const std::string paired = "BM_OursAgainstWriteReplay";
  if (!std::isnan(reporter.Counter(paired, "ratio_median"))) {
    std::printf(
        "ratio ours/write-replay in pairs: %.3f (quartiles %.3f-%.3f), ours %.3f ms, "
        "write replay %.3f ms\n",
        reporter.Counter(paired, "ratio_median"), reporter.Counter(paired, "ratio_q1"),
        reporter.Counter(paired, "ratio_q3"), reporter.Counter(paired, "ours_ms"),
        reporter.Counter(paired, "replay_ms"));
  }
  double ours_png = reporter.Median("BM_PictureThroughOurCallsToPng");
  double cairo_png = reporter.Median("BM_PictureThroughCairoToPng");
  if (both_ran(ours_png, cairo_png)) {
    std::printf("ratio with the PNG file, cairo/ours: %.1f\n", cairo_png / ours_png);
  }
  double visible_writes = reporter.Median("BM_PictureAsVisibleWritesOnly");
  if (both_ran(ours, visible_writes)) {
    std::printf("ratio visible-write-replay/ours: %.3f\n", visible_writes / ours);
  }
  const VisibleWrites& visible = Visible();
  std::printf("all calls: %ld pixels written for %ld painted (%.2f times each)\n",
              visible.pixels_written, visible.pixels_painted,
              static_cast<double>(visible.pixels_written) / visible.pixels_painted);
  std::printf("polygons: %ld pixels written for %ld painted (%.2f times each)\n",
              visible.polygon_pixels_written, visible.polygon_pixels_painted,
              static_cast<double>(visible.polygon_pixels_written) / visible.polygon_pixels_painted);
  std::printf("polygons wholly painted over later: %ld of %ld drawn (%.1f %%)\n",
              visible.polygons_hidden, visible.polygons_drawn,
              100.0 * visible.polygons_hidden / visible.polygons_drawn);
  benchmark::Shutdown();
  return 0;
}
