// Spans: the byte fill behind every shape, axis-aligned bars and the write recorder.
#include <algorithm>
#include <cstring>

#include "platform/raster/sink.h"

namespace raster {

namespace {

template <typename Sink>
void FillBar(Sink sink, int left, int right, int top, int bottom, uint8_t colour) {
  // Both ends are inclusive, and top > bottom writes no row.
  for (int y = top; y <= bottom; ++y) sink.Span(y, left, right, colour);
}

}  // namespace

[[gnu::noinline]] void FillLong(uint8_t* bytes, std::size_t count, uint8_t colour) {
  std::memset(bytes, colour, count);
}

}  // namespace raster

void RecordRasterWrites(std::vector<RasterWrite>* writes) {
  // The caller's vector is used in place, so it must outlive the recording.
  CurrentMachine().recorded_writes = writes;
}

void RasterBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour) {
  int left = std::max(std::min(x1, x2), 0);
  int right = std::min(std::max(x1, x2), ScreenWidth - 1);
  int top = std::max(std::min(y1, y2), 0);
  int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
  // Columns need this test because Span would get a reversed range: x1 = 650, x2 = 700 clips to
  // left 650, right 639. Rows need none, since FillBar's loop is then empty.
  if (left > right) return;
  if (std::vector<RasterWrite>* writes = raster::RecordedWrites()) [[unlikely]] {
    raster::FillBar(raster::RecordingSink{pixels, writes}, left, right, top, bottom, colour);
  } else {
    raster::FillBar(raster::PixelSink{pixels}, left, right, top, bottom, colour);
  }
}
