// Filled axis-aligned ellipses: each row's exact half-width, walked inwards from the
// farthest row, and the outline as each row's ends widened to meet the next row outwards.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/raster/sink.h"

namespace raster {

namespace {

// Largest w >= 0 with w^2 b^2 + dy^2 a^2 <= a^2 b^2: the half-width of row dy, b > 0.
template <typename T>
int64_t HalfWidth(int64_t a, int64_t b, int64_t dy) {
  T limit = T{a} * a * b * b - T{dy} * dy * a * a;
  double ratio = static_cast<double>(dy) / static_cast<double>(b);
  auto w =
      static_cast<int64_t>(static_cast<double>(a) * std::sqrt(std::max(0.0, 1.0 - ratio * ratio)));
  while (w > 0 && T{w} * w * b * b > limit) --w;
  while (T{w + 1} * (w + 1) * b * b <= limit) ++w;
  return w;
}

// The half-widths of rows nearest..farthest (|dy|, ascending) into `widths`. Walking
// inwards from the farthest row, each width grows from the last one while that is cheap;
// otherwise each is found on its own.
template <typename T>
void HalfWidths(int64_t a, int64_t b, int64_t nearest, int64_t farthest, int64_t* widths) {
  int64_t outer = HalfWidth<T>(a, b, farthest);
  int64_t inner = HalfWidth<T>(a, b, nearest);
  if (inner - outer > int64_t{4} * ScreenWidth) {
    for (int64_t dy = nearest; dy <= farthest; ++dy) widths[dy - nearest] = HalfWidth<T>(a, b, dy);
    return;
  }
  T bb = T{b} * b;
  T aa = T{a} * a;
  int64_t w = outer;
  for (int64_t dy = farthest; dy >= nearest; --dy) {
    T limit = aa * bb - T{dy} * dy * aa;
    while (T{w + 1} * (w + 1) * bb <= limit) ++w;
    widths[dy - nearest] = w;
  }
}

template <typename Sink>
[[gnu::always_inline]] inline void FillEllipse(Sink sink, int x, int y, int64_t a, int64_t b,
                                               uint8_t fill, uint8_t outline) {
  if (b == 0) {
    ClipSpan(sink, y, x - a, x + a, outline);
    return;
  }
  int64_t first = std::max<int64_t>(-b, -int64_t{y});
  int64_t last = std::min<int64_t>(b, ScreenHeight - 1 - int64_t{y});
  // The rows' distances from the middle row, and one more outwards for the outline.
  int64_t nearest = first <= 0 && last >= 0 ? 0 : std::min(std::llabs(first), std::llabs(last));
  int64_t farthest = std::max(std::llabs(first), std::llabs(last));
  int64_t beyond = std::min(farthest + 1, b);
  int64_t widths[ScreenHeight + 2];
  if (a <= 1 << 15 && b <= 1 << 15) {
    HalfWidths<int64_t>(a, b, nearest, beyond, widths);
  } else {
    HalfWidths<Wide>(a, b, nearest, beyond, widths);
  }
  for (int64_t dy = first; dy <= last; ++dy) {
    int64_t distance = std::llabs(dy);
    int64_t w = widths[distance - nearest];
    int64_t outer = distance == b ? -1 : widths[distance + 1 - nearest];
    int64_t inner = std::min(w, outer + 1);
    int64_t row = y + dy;
    if (inner == 0) {
      ClipSpan(sink, row, x - w, x + w, outline);
      continue;
    }
    ClipSpan(sink, row, x - w, x - inner, outline);
    ClipSpan(sink, row, x - inner + 1, x + inner - 1, fill);
    ClipSpan(sink, row, x + inner, x + w, outline);
  }
}

}  // namespace

}  // namespace raster

void RasterFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                       uint8_t outline) {
  int64_t a = std::llabs(int64_t{x_radius});
  int64_t b = std::llabs(int64_t{y_radius});
  if (x + a < 0 || x - a >= ScreenWidth || y + b < 0 || y - b >= ScreenHeight) return;
  if (std::vector<RasterWrite>* writes = raster::RecordedWrites()) [[unlikely]] {
    raster::FillEllipse(raster::RecordingSink{pixels, writes}, x, y, a, b, fill, outline);
  } else {
    raster::FillEllipse(raster::PixelSink{pixels}, x, y, a, b, fill, outline);
  }
}
