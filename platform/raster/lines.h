// One-pixel lines, the outlines of polygons: in major and minor coordinates, clipped to the
// screen by division once per line and stepped with an integer error term. Defined here so
// that the polygon fill inlines it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/raster/sink.h"

namespace raster {

namespace lines {

// A line in major (u) and minor (v) coordinates, its first end the one with the smaller u:
// the pixel at u has v = v0 + floor((2 (u - u0) dv + du) / (2 du)), 0 <= u - u0 <= du and
// |dv| <= du.
struct MajorLine {
  int64_t u0, v0, du, dv;
  int64_t u_size, v_size;
};

// The steps t = u - u0 of the line whose pixels lie on the screen, or false when none does.
// v(t) >= V exactly when 2 t dv >= du (2 (V - v0) - 1), and v(t) <= V when
// 2 t dv <= du (2 (V - v0) + 1) - 1; v is monotone in t, so each bound is one division.
template <typename T>
inline bool ClipSteps(const MajorLine& line, int64_t& t_first, int64_t& t_last) {
  t_first = std::max<int64_t>(0, -line.u0);
  t_last = std::min<int64_t>(line.du, line.u_size - 1 - line.u0);
  T du = line.du;
  T low = du * (-2 * line.v0 - 1);
  T high = du * (2 * (line.v_size - 1 - line.v0) + 1) - 1;
  // Quotients are clamped to -1..du + 1 before they narrow to 64 bits.
  auto narrow = [&](T quotient) {
    return static_cast<int64_t>(std::clamp(quotient, T{-1}, T{line.du + 1}));
  };
  if (line.dv == 0) {
    if (line.v0 < 0 || line.v0 >= line.v_size) return false;
  } else if (line.dv > 0) {
    T twice_dv = 2 * T{line.dv};
    t_first = std::max(t_first, narrow(CeilDivide(low, twice_dv)));
    t_last = std::min(t_last, narrow(FloorDivide(high, twice_dv)));
  } else {
    // 2 t dv >= low becomes 2 t |dv| <= -low, and 2 t dv <= high becomes 2 t |dv| >= -high.
    T twice_w = -2 * T{line.dv};
    t_last = std::min(t_last, narrow(FloorDivide(-low, twice_w)));
    t_first = std::max(t_first, narrow(CeilDivide(-high, twice_w)));
  }
  return t_first <= t_last;
}

// The minor coordinate at step t and the remainder of its division by 2 du.
template <typename T>
inline void MinorAt(const MajorLine& line, int64_t t, int64_t& v, int64_t& remainder) {
  T twice_du = 2 * T{line.du};
  T numerator = 2 * T{t} * line.dv + line.du;
  T quotient = FloorDivide(numerator, twice_du);
  v = line.v0 + static_cast<int64_t>(quotient);
  remainder = static_cast<int64_t>(numerator - quotient * twice_du);
}

// Sets the pixels of steps t_first..t_last, all on the screen. `error` counts up by 2 |dv|
// per step and moves to the next minor coordinate when it reaches 2 du.
template <typename Sink>
[[gnu::always_inline]] inline void StepLine(Sink sink, const MajorLine& line, int64_t u_stride,
                                            int64_t v_stride, int64_t t_first, int64_t t_last,
                                            uint8_t colour) {
  int64_t v = 0;
  int64_t remainder = 0;
  if (t_first == 0) {
    v = line.v0;
    remainder = line.du;
  } else if (std::llabs(line.u0) <= SmallCoordinate && std::llabs(line.v0) <= SmallCoordinate &&
             line.du <= SmallCoordinate) {
    MinorAt<int64_t>(line, t_first, v, remainder);
  } else {
    MinorAt<Wide>(line, t_first, v, remainder);
  }
  int64_t u = line.u0 + t_first;
  int64_t count = t_last - t_first + 1;
  if (line.dv == 0 && u_stride == 1) {
    sink.Span(v, u, u + count - 1, colour);
    return;
  }
  uint8_t* pixel = sink.pixels + u * u_stride + v * v_stride;
  int64_t twice_du = 2 * line.du;
  int64_t increment = 2 * std::llabs(line.dv);
  int64_t v_step = line.dv >= 0 ? v_stride : -v_stride;
  // Counting downwards, the remainder mirrored: (2 du - 1 - remainder) passes 2 du - 1
  // exactly when the remainder falls below 0.
  int64_t error = line.dv >= 0 ? remainder : twice_du - 1 - remainder;
  // Without branches in the loop: a line's minor steps follow no pattern a predictor
  // could learn, and the compiler turns a choice between two values here into a branch.
  // The error is kept less 2 du, so its sign alone says whether the minor step is due.
  error -= twice_du;
  for (int64_t i = 0; i < count; ++i) {
    sink.Pixel(pixel, colour);
    error += increment;
    int64_t stay = error >> 63;  // all ones while no minor step is due
    error -= ~stay & twice_du;
    pixel += u_stride + (~stay & v_step);
  }
}

// Sets every pixel of a line whose ends are both on the screen, stepping from both ends at
// once: the two error terms are independent, so the steps of one run beside the other's
// instead of after them. At either end the remainder is du, and a step back from the far
// end undoes a forward step exactly, so both halves set the pixels StepLine sets.
template <typename Sink>
[[gnu::always_inline]] inline void StepWholeLine(Sink sink, const MajorLine& line, int64_t u_stride,
                                                 int64_t v_stride, uint8_t colour) {
  if (line.dv == 0 && u_stride == 1) {
    sink.Span(line.v0, line.u0, line.u0 + line.du, colour);
    return;
  }
  uint8_t* near = sink.pixels + line.u0 * u_stride + line.v0 * v_stride;
  uint8_t* far = sink.pixels + (line.u0 + line.du) * u_stride + (line.v0 + line.dv) * v_stride;
  int64_t twice_du = 2 * line.du;
  int64_t increment = 2 * std::llabs(line.dv);
  int64_t v_step = line.dv >= 0 ? v_stride : -v_stride;
  // The remainder du, mirrored when counting downwards, as in StepLine.
  int64_t end_error = line.dv >= 0 ? line.du : line.du - 1;
  // Kept less 2 du: its sign says whether the minor step forwards is due.
  int64_t near_error = end_error - twice_du;
  // Kept as it is: it falls below 0 when the minor step back is due.
  int64_t far_error = end_error;
  for (int64_t i = 0; i < (line.du + 1) / 2; ++i) {
    sink.Pixel(near, colour);
    sink.Pixel(far, colour);
    near_error += increment;
    int64_t stay = near_error >> 63;  // all ones while no minor step is due
    near_error -= ~stay & twice_du;
    near += u_stride + (~stay & v_step);
    far_error -= increment;
    int64_t back = far_error >> 63;  // all ones when the minor step back is due
    far_error += back & twice_du;
    far -= u_stride + (back & v_step);
  }
  // An odd number of pixels leaves the middle one.
  if (line.du % 2 == 0) sink.Pixel(near, colour);
}

}  // namespace lines

// Sets, at every position along the major axis from a to b, the pixel nearest to the exact
// line, halves rounded up; a line and its reverse set the same pixels. Clips to the screen's
// first `rows` rows.
template <typename Sink>
[[gnu::always_inline]] inline void DrawLine(Sink sink, PointType a, PointType b, uint8_t colour,
                                            int64_t rows = ScreenHeight) {
  int64_t dx = int64_t{b.x} - a.x;
  int64_t dy = int64_t{b.y} - a.y;
  bool a_on = OnScreen(a.x, a.y) && a.y < rows;
  if (dx == 0 && dy == 0) {
    if (a_on) sink.Pixel(sink.pixels + int64_t{a.y} * ScreenWidth + a.x, colour);
    return;
  }
  bool x_major = std::llabs(dx) >= std::llabs(dy);
  using namespace lines;
  MajorLine line = x_major ? MajorLine{a.x, a.y, dx, dy, ScreenWidth, rows}
                           : MajorLine{a.y, a.x, dy, dx, rows, ScreenWidth};
  if (line.du < 0) {
    line.u0 += line.du;
    line.v0 += line.dv;
    line.du = -line.du;
    line.dv = -line.dv;
  }
  int64_t u_stride = x_major ? 1 : ScreenWidth;
  int64_t v_stride = x_major ? ScreenWidth : 1;
  if (a_on && OnScreen(b.x, b.y) && b.y < rows) {
    StepWholeLine(sink, line, u_stride, v_stride, colour);
    return;
  }
  int64_t t_first = 0;
  int64_t t_last = 0;
  bool small = std::llabs(line.u0) <= SmallCoordinate && std::llabs(line.v0) <= SmallCoordinate &&
               line.du <= SmallCoordinate;
  bool visible =
      small ? ClipSteps<int64_t>(line, t_first, t_last) : ClipSteps<Wide>(line, t_first, t_last);
  if (visible) StepLine(sink, line, u_stride, v_stride, t_first, t_last, colour);
}

}  // namespace raster
