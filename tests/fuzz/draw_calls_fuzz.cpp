// Any sequence of drawing calls with any int coordinates, each compared with the reference
// rasterizer: no pixel changes outside the shape's bounding box, and inside it (or, for a
// large shape, in a box of it that the coordinates choose) every pixel is the reference's.
// A pixel is only ever set to a colour that a call drew with; AddressSanitizer watches the
// framebuffer's bounds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/headless.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "shell/shell.h"
#include "tests/platform/reference_raster.h"

namespace {

constexpr int NumPixels = ScreenWidth * ScreenHeight;
// A shape whose box on the screen is larger than this is compared in a part of this size:
// most executions stay cheap, and over many of them every part of a large shape is seen.
constexpr int SampleWidth = 32;
constexpr int SampleHeight = 24;

class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  int Int() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    int result;
    std::memcpy(&result, &value, sizeof result);
    return result;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

void StartGraphicsOnce() {
  static HeadlessHost host{std::vector<KeyStroke>{}};
  static Machine machine;
  static MachineScope bound(machine);
  static bool started = [] {
    SetHost(&host);
    InstallUserDriver("SVGA256", DetectSvgaMode);
    int16_t driver = Detect;
    int16_t mode = 0;
    InitGraph(driver, mode, LANDSCAPE_SOURCE_DIR);
    return GraphicsStarted();
  }();
  if (!started) std::abort();
}

// The box a shape may draw in, both corners included, in 64 bits: corners far off the
// screen and radii of any int fit.
struct Box {
  int64_t left, top, right, bottom;
};

Box Corners(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The part of a box on the screen; empty when right < left or bottom < top.
Box OnScreen(Box box) {
  return {std::max<int64_t>(box.left, 0), std::max<int64_t>(box.top, 0),
          std::min<int64_t>(box.right, ScreenWidth - 1),
          std::min<int64_t>(box.bottom, ScreenHeight - 1)};
}

bool IsEmpty(Box box) {
  return box.right < box.left || box.bottom < box.top;
}

// The part of the shape's screen box to compare: all of it when small, else a part placed
// by `choice`, a value made from the call's arguments.
ReferenceBox Sample(Box screen_box, uint32_t choice) {
  int64_t width = screen_box.right - screen_box.left + 1;
  int64_t height = screen_box.bottom - screen_box.top + 1;
  int64_t left = screen_box.left;
  int64_t top = screen_box.top;
  if (width > SampleWidth) {
    left += (choice & 0xFFFF) % (width - SampleWidth + 1);
    width = SampleWidth;
  }
  if (height > SampleHeight) {
    top += (choice >> 16) % (height - SampleHeight + 1);
    height = SampleHeight;
  }
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width - 1),
          static_cast<int>(top + height - 1)};
}

uint32_t Mix(const int* values, int count) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < count; ++i) hash = (hash ^ static_cast<uint32_t>(values[i])) * 16777619u;
  return hash;
}

[[noreturn]] void Finding(const char* what, int x, int y, int fast, int reference) {
  std::fprintf(stderr, "%s: pixel (%d, %d) is %d, the reference has %d\n", what, x, y, fast,
               reference);
  std::abort();
}

// The checks read whole screens: kept out of the instrumentation, so the fuzzer's time goes
// to the drawing calls.

// Whether bytes [from, to) of two rows are the same, eight at a time where it can.
__attribute__((no_sanitize("address", "undefined", "coverage"))) bool SameBytes(const uint8_t* a,
                                                                                const uint8_t* b,
                                                                                int from, int to) {
  int i = from;
  for (; i + 8 <= to; i += 8) {
    uint64_t left, right;
    __builtin_memcpy(&left, a + i, 8);
    __builtin_memcpy(&right, b + i, 8);
    if (left != right) return false;
  }
  for (; i < to; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Every pixel outside `box` is as the reference keeps it (as before the call).
__attribute__((no_sanitize("address", "undefined", "coverage"))) void ExpectUnchangedOutside(
    const uint8_t* fast, const uint8_t* reference, Box box) {
  for (int y = 0; y < ScreenHeight; ++y) {
    const uint8_t* row = fast + y * ScreenWidth;
    const uint8_t* expected = reference + y * ScreenWidth;
    bool in_rows = !IsEmpty(box) && y >= box.top && y <= box.bottom;
    int from = in_rows ? static_cast<int>(box.left) : ScreenWidth;
    int to = in_rows ? static_cast<int>(box.right) + 1 : ScreenWidth;
    if (SameBytes(row, expected, 0, from) && SameBytes(row, expected, to, ScreenWidth)) continue;
    for (int x = 0; x < ScreenWidth; ++x) {
      if ((x < from || x >= to) && row[x] != expected[x]) {
        Finding("drawn outside the shape's box", x, y, row[x], expected[x]);
      }
    }
  }
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) void ExpectSame(
    const uint8_t* fast, const uint8_t* reference, ReferenceBox box) {
  for (int y = box.top; y <= box.bottom; ++y) {
    for (int x = box.left; x <= box.right; ++x) {
      int i = y * ScreenWidth + x;
      if (fast[i] != reference[i])
        Finding("differs from the reference", x, y, fast[i], reference[i]);
    }
  }
}

// The reference takes over the fast rasterizer's rows of the box, checked or not, so the
// next call starts from the same screen in both.
__attribute__((no_sanitize("address", "undefined", "coverage"))) void TakeRows(uint8_t* reference,
                                                                               const uint8_t* fast,
                                                                               Box box) {
  if (IsEmpty(box)) return;
  std::size_t offset = static_cast<std::size_t>(box.top) * ScreenWidth;
  std::size_t count = static_cast<std::size_t>(box.bottom - box.top + 1) * ScreenWidth;
  std::memcpy(reference + offset, fast + offset, count);
}

// Rows top..bottom hold only colours that a call drew with (the others are checked to be
// unchanged since the clear).
__attribute__((no_sanitize("address", "undefined", "coverage"))) bool OnlyColoursUsed(
    const bool (&used)[NumDacEntries], int64_t top, int64_t bottom) {
  const uint8_t* pixels = Framebuffer();
  for (int64_t i = top * ScreenWidth; i < (bottom + 1) * ScreenWidth; ++i) {
    if (!used[pixels[i]]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  StartGraphicsOnce();
  static std::vector<uint8_t> reference(NumPixels);
  // Colour 0 clears; the calls draw in colours 1-255 or, with the empty style, 0.
  SetFillStyle(SolidFill, 0);
  Bar(0, 0, ScreenWidth, ScreenHeight);
  std::fill(reference.begin(), reference.end(), uint8_t{0});
  Reader input(data, size);
  bool used[NumDacEntries] = {true};
  // The rows that the calls may have drawn on.
  int64_t top = ScreenHeight;
  int64_t bottom = -1;
  while (!input.Empty()) {
    uint8_t fill = static_cast<uint8_t>(input.Byte() | 1);
    uint8_t outline = static_cast<uint8_t>(input.Byte() | 1);
    uint8_t call = input.Byte();
    // The high bit picks the empty style, which fills in colour 0.
    bool empty = (call & 0x80) != 0;
    if (empty) fill = 0;
    used[fill] = used[outline] = true;
    SetFillStyle(empty ? EmptyFill : SolidFill, fill);
    SetColor(outline);
    const uint8_t* fast = Framebuffer();
    Box shape{0, 0, -1, -1};
    switch (call % 4) {
      case 0: {
        int c[4] = {input.Int(), input.Int(), input.Int(), input.Int()};
        Bar(c[0], c[1], c[2], c[3]);
        shape = Corners(c[0], c[1], c[2], c[3]);
        ReferenceBox box = Sample(OnScreen(shape), Mix(c, 4));
        ExpectUnchangedOutside(fast, reference.data(), OnScreen(shape));
        if (IsEmpty(OnScreen(shape))) break;
        ReferenceBar(reference.data(), c[0], c[1], c[2], c[3], fill, box);
        ExpectSame(fast, reference.data(), box);
        break;
      }
      case 1: {
        int count = input.Byte() % 17;
        PointType points[16];
        int values[32];
        for (int i = 0; i < count; ++i) {
          points[i] = PointType{input.Int(), input.Int()};
          values[2 * i] = points[i].x;
          values[2 * i + 1] = points[i].y;
        }
        FillPoly(count, points);
        if (count == 0) {
          ExpectUnchangedOutside(fast, reference.data(), shape);
          break;
        }
        shape = Corners(points[0].x, points[0].y, points[0].x, points[0].y);
        for (int i = 1; i < count; ++i) {
          shape.left = std::min<int64_t>(shape.left, points[i].x);
          shape.right = std::max<int64_t>(shape.right, points[i].x);
          shape.top = std::min<int64_t>(shape.top, points[i].y);
          shape.bottom = std::max<int64_t>(shape.bottom, points[i].y);
        }
        ExpectUnchangedOutside(fast, reference.data(), OnScreen(shape));
        if (IsEmpty(OnScreen(shape))) break;
        ReferenceBox box = Sample(OnScreen(shape), Mix(values, 2 * count));
        ReferenceFillPolygon(reference.data(), points, count, fill, outline, box);
        ExpectSame(fast, reference.data(), box);
        break;
      }
      case 2: {
        int e[4] = {input.Int(), input.Int(), input.Int(), input.Int()};
        FillEllipse(e[0], e[1], e[2], e[3]);
        int64_t a = std::llabs(int64_t{e[2]});
        int64_t b = std::llabs(int64_t{e[3]});
        shape = {e[0] - a, e[1] - b, e[0] + a, e[1] + b};
        ExpectUnchangedOutside(fast, reference.data(), OnScreen(shape));
        if (IsEmpty(OnScreen(shape))) break;
        ReferenceBox box = Sample(OnScreen(shape), Mix(e, 4));
        ReferenceFillEllipse(reference.data(), e[0], e[1], e[2], e[3], fill, outline, box);
        ExpectSame(fast, reference.data(), box);
        break;
      }
      default: {
        int x = input.Int(), y = input.Int();
        PutPixel(x, y, outline);
        shape = Corners(x, y, x, y);
        ExpectUnchangedOutside(fast, reference.data(), OnScreen(shape));
        if (IsEmpty(OnScreen(shape))) break;
        int i = y * ScreenWidth + x;
        if (fast[i] != outline) Finding("PutPixel", x, y, fast[i], outline);
        break;
      }
    }
    Box drawn = OnScreen(shape);
    TakeRows(reference.data(), fast, drawn);
    if (!IsEmpty(drawn)) {
      top = std::min(top, drawn.top);
      bottom = std::max(bottom, drawn.bottom);
    }
  }
  if (!OnlyColoursUsed(used, top, bottom)) std::abort();
  return 0;
}
