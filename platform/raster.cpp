// The rasterizer: shapes are rejected by their bounding box first, then only the rows and
// columns on the screen are walked, with exact integer stepping set up once per edge.
// Coordinates within +/-2^29 keep every product in 64 bits; larger ones take the same
// steps in 128-bit arithmetic, so the cost never depends on how far a point lies.
#include "platform/raster.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/graphics.h"

namespace {

__extension__ using Wide = __int128;

// Coordinates up to this size give products of differences below 2^62.
constexpr int64_t SmallCoordinate = int64_t{1} << 29;

std::vector<RasterWrite>* recorded_writes = nullptr;

// Where one call's writes go. A copy is kept in each call, so that pixel stores, which may
// alias anything, do not force the recorder pointer to be reloaded.
struct Target {
  uint8_t* pixels;
  std::vector<RasterWrite>* writes;

  [[gnu::cold, gnu::noinline]] void Record(int64_t y, int64_t first, int64_t last,
                                           uint8_t colour) const {
    writes->push_back(
        {static_cast<int16_t>(y), static_cast<int16_t>(first), static_cast<int16_t>(last), colour});
  }
};

Target TargetOf(uint8_t* pixels) {
  return {pixels, recorded_writes};
}

bool OnScreen(int64_t x, int64_t y) {
  return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

// Kept out of line: inlined where the size is known to be large, memset becomes a string
// instruction that is much slower than the library's own code.
[[gnu::noinline]] void FillLong(uint8_t* bytes, std::size_t count, uint8_t colour) {
  std::memset(bytes, colour, count);
}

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

// Columns first..last of row y; callers clip.
inline void WriteSpan(Target target, int64_t y, int64_t first, int64_t last, uint8_t colour) {
  assert(y >= 0 && y < ScreenHeight && first >= 0 && first <= last && last < ScreenWidth);
  if (target.writes != nullptr) [[unlikely]]
    target.Record(y, first, last, colour);
  FillBytes(target.pixels + y * ScreenWidth + first, static_cast<std::size_t>(last - first + 1),
            colour);
}

// Columns first..last of row y, clipped to the screen.
inline void ClipSpan(Target target, int64_t y, int64_t first, int64_t last, uint8_t colour) {
  if (y < 0 || y >= ScreenHeight) return;
  first = std::max<int64_t>(first, 0);
  last = std::min<int64_t>(last, ScreenWidth - 1);
  if (first <= last) WriteSpan(target, y, first, last, colour);
}

void WritePixel(Target target, uint8_t* pixel, uint8_t colour) {
  if (target.writes != nullptr) [[unlikely]] {
    auto offset = pixel - target.pixels;
    target.Record(offset / ScreenWidth, offset % ScreenWidth, offset % ScreenWidth, colour);
  }
  *pixel = colour;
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

// ---- Lines ----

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
bool ClipSteps(const MajorLine& line, int64_t& t_first, int64_t& t_last) {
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
void MinorAt(const MajorLine& line, int64_t t, int64_t& v, int64_t& remainder) {
  T twice_du = 2 * T{line.du};
  T numerator = 2 * T{t} * line.dv + line.du;
  T quotient = FloorDivide(numerator, twice_du);
  v = line.v0 + static_cast<int64_t>(quotient);
  remainder = static_cast<int64_t>(numerator - quotient * twice_du);
}

// Sets the pixels of steps t_first..t_last, all on the screen. `error` counts up by 2 |dv|
// per step and moves to the next minor coordinate when it reaches 2 du.
[[gnu::always_inline]] inline void StepLine(Target target, const MajorLine& line, int64_t u_stride,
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
    WriteSpan(target, v, u, u + count - 1, colour);
    return;
  }
  uint8_t* pixel = target.pixels + u * u_stride + v * v_stride;
  int64_t twice_du = 2 * line.du;
  int64_t increment = 2 * std::llabs(line.dv);
  int64_t v_step = line.dv >= 0 ? v_stride : -v_stride;
  // Counting downwards, the remainder mirrored: (2 du - 1 - remainder) passes 2 du - 1
  // exactly when the remainder falls below 0.
  int64_t error = line.dv >= 0 ? remainder : twice_du - 1 - remainder;
  if (target.writes != nullptr) [[unlikely]] {
    for (int64_t i = 0; i < count; ++i) {
      WritePixel(target, pixel, colour);
      pixel += u_stride;
      error += increment;
      if (error >= twice_du) {
        error -= twice_du;
        pixel += v_step;
      }
    }
    return;
  }
  // Without branches in the loop: a line's minor steps follow no pattern a predictor
  // could learn, and the compiler turns a choice between two values here into a branch.
  // The error is kept less 2 du, so its sign alone says whether the minor step is due.
  error -= twice_du;
  for (int64_t i = 0; i < count; ++i) {
    *pixel = colour;
    error += increment;
    int64_t stay = error >> 63;  // all ones while no minor step is due
    error -= ~stay & twice_du;
    pixel += u_stride + (~stay & v_step);
  }
}

void DrawLine(Target target, PointType a, PointType b, uint8_t colour) {
  int64_t dx = int64_t{b.x} - a.x;
  int64_t dy = int64_t{b.y} - a.y;
  bool a_on = OnScreen(a.x, a.y);
  if (dx == 0 && dy == 0) {
    if (a_on) WritePixel(target, target.pixels + int64_t{a.y} * ScreenWidth + a.x, colour);
    return;
  }
  bool x_major = std::llabs(dx) >= std::llabs(dy);
  MajorLine line = x_major ? MajorLine{a.x, a.y, dx, dy, ScreenWidth, ScreenHeight}
                           : MajorLine{a.y, a.x, dy, dx, ScreenHeight, ScreenWidth};
  if (line.du < 0) {
    line.u0 += line.du;
    line.v0 += line.dv;
    line.du = -line.du;
    line.dv = -line.dv;
  }
  int64_t u_stride = x_major ? 1 : ScreenWidth;
  int64_t v_stride = x_major ? ScreenWidth : 1;
  if (a_on && OnScreen(b.x, b.y)) {
    StepLine(target, line, u_stride, v_stride, 0, line.du, colour);
    return;
  }
  int64_t t_first = 0;
  int64_t t_last = 0;
  bool small = std::llabs(line.u0) <= SmallCoordinate && std::llabs(line.v0) <= SmallCoordinate &&
               line.du <= SmallCoordinate;
  bool visible =
      small ? ClipSteps<int64_t>(line, t_first, t_last) : ClipSteps<Wide>(line, t_first, t_last);
  if (visible) StepLine(target, line, u_stride, v_stride, t_first, t_last, colour);
}

// ---- Polygon fill ----

// The crossing of an edge with successive rows, x = a.x + ceil((y - a.y) dx / dy) for its
// upper end a, stepped without division: x * dy - exact * dy = error, 0 <= error < dy.
struct Crossing {
  int64_t x;
  int64_t error;
  int64_t step;
  int64_t remainder;
  int64_t height;

  void Advance() {
    int64_t straight_error = error - remainder;
    int64_t carried_error = straight_error + height;
    bool carry = straight_error < 0;
    error = carry ? carried_error : straight_error;
    x += step + carry;
  }
};

template <typename T>
void StartAt(Crossing& crossing, PointType a, int64_t dx, int64_t y) {
  T numerator = T{y - a.y} * dx;
  T quotient = CeilDivide(numerator, T{crossing.height});
  crossing.x = a.x + static_cast<int64_t>(quotient);
  crossing.error = static_cast<int64_t>(quotient * crossing.height - numerator);
}

// The edge from its upper end a to its lower end b, on row y, a.y <= y < b.y.
Crossing StartCrossing(PointType a, PointType b, int64_t y, bool small) {
  int64_t dx = int64_t{b.x} - a.x;
  Crossing crossing{a.x, 0, 0, 0, int64_t{b.y} - a.y};
  // An edge that counts on one row only is never stepped: no division for it.
  if (crossing.height == 1 || b.y - y == 1) {
    crossing.step = dx;
  } else if (small) {
    // 32-bit division is the faster one, and small coordinates fit.
    crossing.step = FloorDivide(static_cast<int32_t>(dx), static_cast<int32_t>(crossing.height));
  } else {
    crossing.step = FloorDivide(dx, crossing.height);
  }
  crossing.remainder = dx - crossing.step * crossing.height;
  if (y != a.y) {
    if (small) {
      StartAt<int64_t>(crossing, a, dx, y);
    } else {
      StartAt<Wide>(crossing, a, dx, y);
    }
  }
  return crossing;
}

// Whether y rises from the top vertex once, then falls back to it, around the polygon:
// then every row crosses one edge of each side.
bool IsMonotone(const PointType* points, int num_points, int top) {
  int i = top;
  auto next = [&](int index) { return index + 1 == num_points ? 0 : index + 1; };
  while (next(i) != top && points[next(i)].y >= points[i].y) i = next(i);
  while (next(i) != top && points[next(i)].y <= points[i].y) i = next(i);
  return next(i) == top;
}

// One side of a y-monotone polygon, walked from its top vertex down in the order of the
// points (direction 1) or against it (direction -1).
struct Side {
  const PointType* points;
  int num_points;
  int direction;
  int index;
  int64_t end_y;

  int Next() const {
    int next = index + direction;
    return next == num_points ? 0 : next < 0 ? num_points - 1 : next;
  }

  // Moves to the edge that counts on row y and starts its crossing there.
  Crossing Start(int64_t y, bool small) {
    while (points[Next()].y <= y) index = Next();
    PointType b = points[Next()];
    end_y = b.y;
    return StartCrossing(points[index], b, y, small);
  }
};

// Rows are walked in blocks between vertices, so the inner loop only steps the two
// crossings and writes.
void FillMonotone(Target target, const PointType* points, int num_points, int top,
                  int64_t first_row, int64_t last_row, bool small, uint8_t colour) {
  Side left_side{points, num_points, 1, top, 0};
  Side right_side{points, num_points, -1, top, 0};
  Crossing left = left_side.Start(first_row, small);
  Crossing right = right_side.Start(first_row, small);
  int64_t y = first_row;
  for (;;) {
    int64_t block_end = std::min({left_side.end_y, right_side.end_y, last_row + 1});
    for (; y < block_end; ++y) {
      int64_t from = std::max<int64_t>(std::min(left.x, right.x), 0);
      int64_t to = std::min<int64_t>(std::max(left.x, right.x) - 1, ScreenWidth - 1);
      if (from <= to) WriteSpan(target, y, from, to, colour);
      left.Advance();
      right.Advance();
    }
    if (y > last_row) return;
    if (y == left_side.end_y) left = left_side.Start(y, small);
    if (y == right_side.end_y) right = right_side.Start(y, small);
  }
}

// Any polygon: every row's crossings sorted, spans between pairs.
void FillGeneral(Target target, const PointType* points, int num_points, int64_t first_row,
                 int64_t last_row, bool small, uint8_t colour) {
  struct Edge {
    PointType upper;
    PointType lower;
    Crossing crossing;
  };
  static std::vector<Edge> edges;
  static std::vector<int64_t> crossings;
  edges.clear();
  for (int i = 0; i < num_points; ++i) {
    PointType a = points[i];
    PointType b = points[i + 1 == num_points ? 0 : i + 1];
    if (a.y > b.y) std::swap(a, b);
    if (a.y == b.y || b.y <= first_row || a.y > last_row) continue;
    edges.push_back({a, b, StartCrossing(a, b, std::max<int64_t>(a.y, first_row), small)});
  }
  for (int64_t y = first_row; y <= last_row; ++y) {
    crossings.clear();
    for (Edge& edge : edges) {
      if (y < edge.upper.y || y >= edge.lower.y) continue;
      crossings.push_back(edge.crossing.x);
      edge.crossing.Advance();
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      ClipSpan(target, y, crossings[i], crossings[i + 1] - 1, colour);
    }
  }
}

// ---- Small quads ----

// Most quads of a picture fit in 8 x 8 pixels. Their fill and outline are found as row
// masks, one byte a row, from tables of every short edge, and written pixel by pixel:
// the set-up of four lines and two chains costs more than such a quad's few pixels.
constexpr int SmallSize = 8;
constexpr int SmallReach = SmallSize - 1;
constexpr int SmallSpan = 2 * SmallReach + 1;

// Masks of an edge (dx, dy), |dx|, |dy| <= 7, in the frame of its bounding box: bit
// 8 r + c is column c of row r.
struct EdgeMasks {
  // The outline's pixels, by the rule of DrawLine.
  uint64_t outline;
  // For each row the edge counts on, the columns left of its crossing: the even-odd fill
  // of a row is the exclusive or of these over all edges, taken from the box's left.
  uint64_t fill;
};

constexpr int64_t FloorOf(int64_t numerator, int64_t divisor) {
  return numerator / divisor - (numerator % divisor < 0 ? 1 : 0);
}

constexpr EdgeMasks MasksOf(int64_t dx, int64_t dy) {
  int64_t left = std::min<int64_t>(0, dx);
  int64_t top = std::min<int64_t>(0, dy);
  auto bit = [&](int64_t x, int64_t y) { return uint64_t{1} << ((y - top) * 8 + (x - left)); };
  EdgeMasks masks{0, 0};
  bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int64_t du = x_major ? dx : dy;
  int64_t dv = x_major ? dy : dx;
  int64_t u0 = 0;
  int64_t v0 = 0;
  if (du < 0) {
    u0 = du;
    v0 = dv;
    du = -du;
    dv = -dv;
  }
  if (du == 0) {
    masks.outline = bit(0, 0);
  } else {
    for (int64_t t = 0; t <= du; ++t) {
      int64_t v = v0 + FloorOf(2 * t * dv + du, 2 * du);
      masks.outline |= x_major ? bit(u0 + t, v) : bit(v, u0 + t);
    }
  }
  // From the upper end: x = ceil(row dx / height) on rows 0 .. height - 1.
  int64_t height = dy < 0 ? -dy : dy;
  int64_t upper_x = dy < 0 ? dx : 0;
  int64_t run = dy < 0 ? -dx : dx;
  for (int64_t row = 0; row < height; ++row) {
    int64_t x = upper_x - FloorOf(-row * run, height);
    masks.fill |= ((uint64_t{1} << (x - left)) - 1) << (row * 8);
  }
  return masks;
}

struct SmallEdgeTable {
  EdgeMasks masks[SmallSpan * SmallSpan];
  // One bit in column 0 of rows 0 .. h - 1.
  uint64_t row_ones[SmallSize];
};

constexpr SmallEdgeTable MakeSmallEdgeTable() {
  SmallEdgeTable table{};
  for (int64_t dx = -SmallReach; dx <= SmallReach; ++dx) {
    for (int64_t dy = -SmallReach; dy <= SmallReach; ++dy) {
      table.masks[(dx + SmallReach) * SmallSpan + dy + SmallReach] = MasksOf(dx, dy);
    }
  }
  for (int h = 1; h < SmallSize; ++h) table.row_ones[h] = table.row_ones[h - 1] << 8 | 1;
  return table;
}

constexpr SmallEdgeTable SmallEdges = MakeSmallEdgeTable();

// A quad whose box is at most 8 x 8 pixels, all on the screen; left, top is the box's
// corner. Writes the fill, then the outline over it.
// Records the stores of FillSmallQuad in the order it makes them: per row the fill's
// pixels, then the outline's.
[[gnu::cold, gnu::noinline]] void RecordSmallQuad(Target target, int left, int top,
                                                  uint64_t fill_mask, uint64_t outline_mask,
                                                  uint8_t fill, uint8_t outline) {
  for (int y = top; (fill_mask | outline_mask) != 0; ++y) {
    for (auto bits = static_cast<unsigned>(fill_mask & 0xff); bits != 0; bits &= bits - 1) {
      target.Record(y, left + __builtin_ctz(bits), left + __builtin_ctz(bits), fill);
    }
    for (auto bits = static_cast<unsigned>(outline_mask & 0xff); bits != 0; bits &= bits - 1) {
      target.Record(y, left + __builtin_ctz(bits), left + __builtin_ctz(bits), outline);
    }
    fill_mask >>= 8;
    outline_mask >>= 8;
  }
}

void FillSmallQuad(Target target, const PointType* points, int left, int top, uint8_t fill,
                   uint8_t outline) {
  uint64_t fill_mask = 0;
  uint64_t outline_mask = 0;
  for (int i = 0; i < 4; ++i) {
    PointType a = points[i];
    PointType b = points[i == 3 ? 0 : i + 1];
    int dx = b.x - a.x;
    int dy = b.y - a.y;
    const EdgeMasks& masks = SmallEdges.masks[(dx + SmallReach) * SmallSpan + dy + SmallReach];
    int column = std::min(a.x, b.x) - left;
    int shift = (std::min(a.y, b.y) - top) * 8 + column;
    outline_mask |= masks.outline << shift;
    // The columns left of the edge's box, on its rows, complete its part of the fill.
    uint64_t before = SmallEdges.row_ones[dy < 0 ? -dy : dy] * ((1u << column) - 1);
    fill_mask ^= (masks.fill << shift) ^ (before << (shift - column));
  }
  fill_mask &= ~outline_mask;
  if (target.writes != nullptr) [[unlikely]]
    RecordSmallQuad(target, left, top, fill_mask, outline_mask, fill, outline);
  uint8_t* row = target.pixels + int64_t{top} * ScreenWidth + left;
  for (uint64_t drawn = fill_mask | outline_mask; drawn != 0; row += ScreenWidth) {
    auto fill_bits = static_cast<unsigned>(fill_mask & 0xff);
    auto outline_bits = static_cast<unsigned>(outline_mask & 0xff);
    for (; fill_bits != 0; fill_bits &= fill_bits - 1) row[__builtin_ctz(fill_bits)] = fill;
    for (; outline_bits != 0; outline_bits &= outline_bits - 1) {
      row[__builtin_ctz(outline_bits)] = outline;
    }
    fill_mask >>= 8;
    outline_mask >>= 8;
    drawn >>= 8;
  }
}

// ---- Ellipse ----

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

}  // namespace

void RecordRasterWrites(std::vector<RasterWrite>* writes) {
  recorded_writes = writes;
}

void RasterBar(uint8_t* pixels, int x1, int y1, int x2, int y2, uint8_t colour) {
  int left = std::max(std::min(x1, x2), 0);
  int right = std::min(std::max(x1, x2), ScreenWidth - 1);
  int top = std::max(std::min(y1, y2), 0);
  int bottom = std::min(std::max(y1, y2), ScreenHeight - 1);
  if (left > right) return;
  Target target = TargetOf(pixels);
  for (int y = top; y <= bottom; ++y) WriteSpan(target, y, left, right, colour);
}

void RasterFillPolygon(uint8_t* pixels, const PointType* points, int num_points, uint8_t fill,
                       uint8_t outline) {
  int left = points[0].x;
  int right = points[0].x;
  int top = points[0].y;
  int bottom = points[0].y;
  int top_index = 0;
  for (int i = 1; i < num_points; ++i) {
    left = std::min(left, points[i].x);
    right = std::max(right, points[i].x);
    if (points[i].y < top) {
      top = points[i].y;
      top_index = i;
    }
    bottom = std::max(bottom, points[i].y);
  }
  if (right < 0 || left >= ScreenWidth || bottom < 0 || top >= ScreenHeight) return;
  Target target = TargetOf(pixels);
  if (num_points == 4 && left >= 0 && top >= 0 && right < ScreenWidth && bottom < ScreenHeight &&
      right - left < SmallSize && bottom - top < SmallSize) {
    FillSmallQuad(target, points, left, top, fill, outline);
    return;
  }
  bool small = left >= -SmallCoordinate && right <= SmallCoordinate && top >= -SmallCoordinate &&
               bottom <= SmallCoordinate;
  // No edge counts on the bottom row.
  int64_t first_row = std::max(top, 0);
  int64_t last_row = std::min<int64_t>(int64_t{bottom} - 1, ScreenHeight - 1);
  if (first_row <= last_row) {
    if (IsMonotone(points, num_points, top_index)) {
      FillMonotone(target, points, num_points, top_index, first_row, last_row, small, fill);
    } else {
      FillGeneral(target, points, num_points, first_row, last_row, small, fill);
    }
  }
  for (int i = 0; i < num_points; ++i) {
    DrawLine(target, points[i], points[i + 1 == num_points ? 0 : i + 1], outline);
  }
}

void RasterFillEllipse(uint8_t* pixels, int x, int y, int x_radius, int y_radius, uint8_t fill,
                       uint8_t outline) {
  int64_t a = std::llabs(int64_t{x_radius});
  int64_t b = std::llabs(int64_t{y_radius});
  if (x + a < 0 || x - a >= ScreenWidth || y + b < 0 || y - b >= ScreenHeight) return;
  Target target = TargetOf(pixels);
  if (b == 0) {
    ClipSpan(target, y, x - a, x + a, outline);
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
      ClipSpan(target, row, x - w, x + w, outline);
      continue;
    }
    ClipSpan(target, row, x - w, x - inner, outline);
    ClipSpan(target, row, x - inner + 1, x + inner - 1, fill);
    ClipSpan(target, row, x + inner, x + w, outline);
  }
}
