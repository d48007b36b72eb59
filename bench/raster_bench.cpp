// The rasterizer alone, on workloads of the shapes the stages send: the terrain's
// perspective quads, quads wholly off the screen or with corners at +/-2,000,000,000,
// and the clouds' and the sun's ellipses. Times are per call where a counter says so.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/raster/raster.h"

namespace {

using Quad = std::array<PointType, 4>;

constexpr int GridColumns = 201;
constexpr int GridRows = 235;

std::vector<uint8_t>& Pixels() {
  static std::vector<uint8_t> pixels(std::size_t{ScreenWidth} * ScreenHeight);
  return pixels;
}

// A grid of 201 x 235 points seen in perspective, depths 230 down to 1, with wave
// heights, cut into quads as the terrain cuts it: near right, far right, far left, near
// left. About half of them lie wholly off the screen.
std::vector<Quad> PerspectiveQuads() {
  std::vector<std::vector<PointType>> grid(GridRows, std::vector<PointType>(GridColumns));
  for (int row = 0; row < GridRows; ++row) {
    int depth = std::max(230 - row, 1);
    for (int column = 0; column < GridColumns; ++column) {
      int x = column - GridColumns / 2;
      int height = static_cast<int>(60 * std::sin(x * 0.11) * std::cos(row * 0.07) +
                                    30 * std::sin((x + row) * 0.23));
      grid[row][column] = {static_cast<int>(x * 250.0 / depth + 320),
                           static_cast<int>((height + 30) * 250.0 / depth + 240)};
    }
  }
  std::vector<Quad> quads;
  for (int row = 1; row < GridRows; ++row) {
    for (int column = 1; column < GridColumns; ++column) {
      quads.push_back({grid[row][column], grid[row - 1][column], grid[row - 1][column - 1],
                       grid[row][column - 1]});
    }
  }
  return quads;
}

void DrawQuads(benchmark::State& state, const std::vector<Quad>& quads) {
  uint8_t* pixels = Pixels().data();
  uint8_t colour = 0;
  for (auto _ : state) {
    for (const Quad& quad : quads) {
      ++colour;
      RasterFillPolygon(pixels, quad.data(), 4, colour, colour);
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(quads.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TerrainQuads(benchmark::State& state) {
  static const std::vector<Quad> quads = PerspectiveQuads();
  DrawQuads(state, quads);
  state.counters["quads"] = static_cast<double>(quads.size());
}
BENCHMARK(BM_TerrainQuads)->Unit(benchmark::kMillisecond);

// The lower bound for the same picture: only its recorded writes, a memset per span and a
// store per pixel.
void BM_TerrainWriteReplay(benchmark::State& state) {
  static const std::vector<RasterWrite> writes = [] {
    std::vector<RasterWrite> recorded;
    RecordRasterWrites(&recorded);
    uint8_t colour = 0;
    for (const Quad& quad : PerspectiveQuads()) {
      ++colour;
      RasterFillPolygon(Pixels().data(), quad.data(), 4, colour, colour);
    }
    RecordRasterWrites(nullptr);
    return recorded;
  }();
  uint8_t* pixels = Pixels().data();
  int64_t written = 0;
  for (const RasterWrite& write : writes) written += write.last - write.first + 1;
  for (auto _ : state) {
    for (const RasterWrite& write : writes) {
      uint8_t* start = pixels + std::ptrdiff_t{write.row} * ScreenWidth + write.first;
      if (write.first == write.last) {
        *start = write.colour;
      } else {
        std::memset(start, write.colour, static_cast<std::size_t>(write.last - write.first) + 1);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["writes"] = static_cast<double>(writes.size());
  state.counters["pixels"] = static_cast<double>(written);
}
BENCHMARK(BM_TerrainWriteReplay)->Unit(benchmark::kMillisecond);

// Random quads of the terrain's coordinate range whose bounding boxes miss the screen.
void BM_QuadsOffScreen(benchmark::State& state) {
  static const std::vector<Quad> quads = [] {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> x(-24680, 25320);
    std::uniform_int_distribution<int> y(-32510, 32990);
    std::vector<Quad> off;
    while (off.size() < 4096) {
      Quad quad;
      for (PointType& p : quad) p = {x(random), y(random)};
      bool left = true, right = true, above = true, below = true;
      for (const PointType& p : quad) {
        left = left && p.x < 0;
        right = right && p.x >= ScreenWidth;
        above = above && p.y < 0;
        below = below && p.y >= ScreenHeight;
      }
      if (left || right || above || below) off.push_back(quad);
    }
    return off;
  }();
  DrawQuads(state, quads);
}
BENCHMARK(BM_QuadsOffScreen);

void BM_FarQuadsOffScreen(benchmark::State& state) {
  const int far = 2'000'000'000;
  static const std::vector<Quad> quads = {
      {{{-far, -far}, {far, -far}, {far, -1}, {-far, -1}}},
      {{{-far, -far}, {-1, -far}, {-1, far}, {-far, far}}},
      {{{far, far}, {640, far}, {640, -far}, {far, -far}}},
      {{{-far, 480}, {far, 480}, {far, far}, {-far, far}}},
  };
  DrawQuads(state, quads);
}
BENCHMARK(BM_FarQuadsOffScreen);

// A thin sliver and a whole-screen quad, first with corners just off the screen, then
// with corners at +/-2,000,000,000: the cost should be that of the visible part.
void BM_SliverAcrossTheScreen(benchmark::State& state) {
  const int reach = static_cast<int>(state.range(0));
  const std::vector<Quad> quads = {{{{-reach, 100}, {-reach, 102}, {reach, 380}, {reach, 377}}}};
  DrawQuads(state, quads);
}
BENCHMARK(BM_SliverAcrossTheScreen)->Arg(1000)->Arg(2'000'000'000);

void BM_QuadCoveringTheScreen(benchmark::State& state) {
  const int reach = static_cast<int>(state.range(0));
  const std::vector<Quad> quads = {
      {{{-reach, -reach / 2}, {reach, -reach}, {reach / 2, reach}, {-reach, reach}}}};
  DrawQuads(state, quads);
}
BENCHMARK(BM_QuadCoveringTheScreen)->Arg(1000)->Arg(2'000'000'000);

// Centres in the upper part of the screen, radii range(0) to range(1).
void BM_Ellipses(benchmark::State& state) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> x(10, 629);
  std::uniform_int_distribution<int> y(0, 259);
  std::uniform_int_distribution<int> radius(static_cast<int>(state.range(0)),
                                            static_cast<int>(state.range(1)));
  std::vector<std::array<int, 4>> ellipses(2700);
  for (auto& e : ellipses) e = {x(random), y(random), radius(random), radius(random)};
  uint8_t* pixels = Pixels().data();
  uint8_t colour = 0;
  for (auto _ : state) {
    for (const auto& e : ellipses) {
      ++colour;
      RasterFillEllipse(pixels, e[0], e[1], e[2], e[3], colour, colour);
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_call"] = benchmark::Counter(
      static_cast<double>(ellipses.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Ellipses)->Args({2, 45})->Args({170, 178})->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The machine of the benchmarks' thread.
Machine BenchMachine;
MachineScope BenchMachineBound(BenchMachine);

}  // namespace

BENCHMARK_MAIN();
