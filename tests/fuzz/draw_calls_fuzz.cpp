// Any sequence of drawing calls with any int coordinates: no write outside the screen
// (AddressSanitizer watches the framebuffer's bounds), no undefined arithmetic, and a
// pixel is only ever set to a colour that a call drew with.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/graphics.h"
#include "platform/hosts/headless.h"
#include "shell/shell.h"

namespace {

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
  static HeadlessHost host{std::vector<uint8_t>{}};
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

// The check reads every pixel of every input: kept out of the instrumentation, so the
// fuzzer's time goes to the drawing calls.
__attribute__((no_sanitize("address", "undefined", "coverage"))) bool OnlyColoursUsed(
    const bool (&used)[NumDacEntries]) {
  const uint8_t* pixels = Framebuffer();
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
    if (!used[pixels[i]]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  StartGraphicsOnce();
  // Colour 0 clears; the calls draw in colours 1-255 only, so a 0 left over means nothing.
  SetFillStyle(SolidFill, 0);
  Bar(0, 0, ScreenWidth, ScreenHeight);
  Reader input(data, size);
  bool used[NumDacEntries] = {true};
  while (!input.Empty()) {
    uint8_t fill = static_cast<uint8_t>(input.Byte() | 1);
    uint8_t outline = static_cast<uint8_t>(input.Byte() | 1);
    used[fill] = used[outline] = true;
    SetFillStyle(SolidFill, fill);
    SetColor(outline);
    switch (input.Byte() % 4) {
      case 0: {
        int x1 = input.Int(), y1 = input.Int(), x2 = input.Int(), y2 = input.Int();
        Bar(x1, y1, x2, y2);
        break;
      }
      case 1: {
        int count = input.Byte() % 17;
        PointType points[16];
        for (int i = 0; i < count; ++i) points[i] = PointType{input.Int(), input.Int()};
        FillPoly(count, points);
        break;
      }
      case 2: {
        int x = input.Int(), y = input.Int(), x_radius = input.Int(), y_radius = input.Int();
        FillEllipse(x, y, x_radius, y_radius);
        break;
      }
      default: {
        int x = input.Int(), y = input.Int();
        PutPixel(x, y, outline);
        break;
      }
    }
  }
  if (!OnlyColoursUsed(used)) std::abort();
  return 0;
}
