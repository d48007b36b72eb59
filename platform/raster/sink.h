// Where the rasterizer's writes go, chosen at compile time: every algorithm is a template
// over its sink, so the drawing path carries no test for the recorder. Helpers shared by
// the algorithms: exact division, the 64-bit range, span stores.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/raster/raster.h"
#include "platform/screen.h"

namespace raster {

__extension__ using Wide = __int128;

// Coordinates up to this size give products of differences below 2^62.
constexpr int64_t SmallCoordinate = int64_t{1} << 29;

inline bool OnScreen(int64_t x, int64_t y) {
  return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

// Divisions rounded down and up, for a positive divisor.
template <typename T>
T FloorDivide(T numerator, T divisor) {
  T quotient = numerator / divisor;
  return numerator % divisor < 0 ? quotient - 1 : quotient;
}

template <typename T>
T CeilDivide(T numerator, T divisor) {
  T quotient = numerator / divisor;
  return numerator % divisor > 0 ? quotient + 1 : quotient;
}

// Kept out of line: inlined where the size is known to be large, memset becomes a string
// instruction that is much slower than the library's own code.
void FillLong(uint8_t* bytes, std::size_t count, uint8_t colour);

// Spans of up to 16 bytes are set with two overlapping stores, which is faster than a
// call for the short spans that most shapes are made of.
inline void FillBytes(uint8_t* bytes, std::size_t count, uint8_t colour) {
  if (count <= 3) {
    bytes[0] = colour;
    bytes[count / 2] = colour;
    bytes[count - 1] = colour;
  } else if (count <= 8) {
    uint32_t word = 0x01010101u * colour;
    std::memcpy(bytes, &word, 4);
    std::memcpy(bytes + count - 4, &word, 4);
  } else if (count <= 16) {
    uint64_t word = 0x0101010101010101u * colour;
    std::memcpy(bytes, &word, 8);
    std::memcpy(bytes + count - 8, &word, 8);
  } else {
    FillLong(bytes, count, colour);
  }
}

// Each bit of a byte widened to a byte of all ones or zeros: bit c to byte c of a word in
// memory order.
inline constexpr auto ByteMasks = [] {
  struct Table {
    uint64_t masks[256];
  } table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int c = 0; c < 8; ++c) {
      if ((bits >> c & 1) != 0) table.masks[bits] |= uint64_t{0xff} << (8 * c);
    }
  }
  return table;
}();

// Writes straight into the screen. Passed by value, so that pixel stores, which may alias
// anything, do not force the buffer pointer to be reloaded.
struct PixelSink {
  uint8_t* pixels;

  // Columns first..last of row y; callers clip.
  void Span(int64_t y, int64_t first, int64_t last, uint8_t colour) const {
    assert(y >= 0 && y < ScreenHeight && first >= 0 && first <= last && last < ScreenWidth);
    FillBytes(pixels + y * ScreenWidth + first, static_cast<std::size_t>(last - first + 1), colour);
  }
  void Pixel(uint8_t* pixel, uint8_t colour) const { *pixel = colour; }
  // Of the eight bytes from `row`, those of the fill's bits set to `fill` and those of the
  // outline's bits to `outline`; the masks do not overlap. One load and one store: the
  // other bytes are written back as they were.
  void MaskedRow(uint8_t* row, uint8_t fill_bits, uint8_t fill, uint8_t outline_bits,
                 uint8_t outline) const {
    constexpr uint64_t Ones = 0x0101010101010101u;
    uint64_t fill_mask = ByteMasks.masks[fill_bits];
    uint64_t outline_mask = ByteMasks.masks[outline_bits];
    uint64_t word;
    std::memcpy(&word, row, sizeof word);
    word = (word & ~(fill_mask | outline_mask)) | (Ones * fill & fill_mask) |
           (Ones * outline & outline_mask);
    std::memcpy(row, &word, sizeof word);
  }
};

// Writes into the screen and appends every write, in the order made, to a list.
struct RecordingSink {
  uint8_t* pixels;
  std::vector<RasterWrite>* writes;

  void Span(int64_t y, int64_t first, int64_t last, uint8_t colour) const {
    Record(y, first, last, colour);
    PixelSink{pixels}.Span(y, first, last, colour);
  }
  void Pixel(uint8_t* pixel, uint8_t colour) const {
    auto offset = pixel - pixels;
    Record(offset / ScreenWidth, offset % ScreenWidth, offset % ScreenWidth, colour);
    *pixel = colour;
  }
  // Recorded as the pixels it changes, the fill's then the outline's.
  void MaskedRow(uint8_t* row, uint8_t fill_bits, uint8_t fill, uint8_t outline_bits,
                 uint8_t outline) const {
    for (unsigned bits = fill_bits; bits != 0; bits &= bits - 1) {
      Pixel(row + __builtin_ctz(bits), fill);
    }
    for (unsigned bits = outline_bits; bits != 0; bits &= bits - 1) {
      Pixel(row + __builtin_ctz(bits), outline);
    }
  }
  void Record(int64_t y, int64_t first, int64_t last, uint8_t colour) const {
    writes->push_back(
        {static_cast<int16_t>(y), static_cast<int16_t>(first), static_cast<int16_t>(last), colour});
  }
};

// Columns first..last of row y, clipped to the screen.
template <typename Sink>
[[gnu::always_inline]] inline void ClipSpan(Sink sink, int64_t y, int64_t first, int64_t last,
                                            uint8_t colour) {
  if (y < 0 || y >= ScreenHeight) return;
  first = first < 0 ? 0 : first;
  last = last > ScreenWidth - 1 ? ScreenWidth - 1 : last;
  if (first <= last) sink.Span(y, first, last, colour);
}

// The list that writes are recorded into, or null. Each public call looks at it once and
// runs its algorithm with the matching sink; no closure is passed, so the drawing path
// keeps its values in registers across the byte stores.
inline std::vector<RasterWrite>* RecordedWrites() {
  return CurrentMachine().recorded_writes;
}

}  // namespace raster
