// The graphics platform's state and its public calls: each call records its trace line,
// checks that graphics is started and hands clipped work to the rasterizer.
#include "platform/graphics.h"

#include <cctype>
#include <cstdio>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/driver_file.h"
#include "platform/driver_search.h"
#include "platform/exit.h"
#include "platform/host.h"
#include "platform/raster.h"
#include "platform/trace.h"

namespace {

// The number InstallUserDriver gives the first driver registered.
constexpr int16_t FirstUserDriver = 10;
// The highest colour index, the fill and drawing colour after graphics start.
constexpr uint8_t MaxColour = 255;
// The host sees the drawing every this many calls, so it can show the progress bar and take
// in input without a clock read per call.
constexpr unsigned CallsPerTick = 64;

struct GraphicsState {
  bool started = false;
  std::string driver_name;
  DetectCallback detect = nullptr;
  uint8_t fill_colour = MaxColour;
  uint8_t draw_colour = MaxColour;
  unsigned calls_since_tick = 0;
  // The places the last failed graphics start looked for its driver file.
  std::vector<std::string> driver_places_tried;
  std::array<uint8_t, ScreenWidth * ScreenHeight> pixels{};
  std::array<DacColor, NumDacEntries> dac{};
};

GraphicsState state;

uint8_t LowByte(int value) {
  return static_cast<uint8_t>(value & 0xFF);
}

[[noreturn]] void StopNotInitialized() {
  constexpr const char* Message = "BGI Error: Graphics not initialized (use InitGraph)";
  console_detail::WriteTextQuietly(Message);
  console_detail::WriteTextQuietly("\n");
  std::fprintf(stderr, "%s\n", Message);
  if (!state.driver_places_tried.empty()) {
    std::string places =
        NoUsableDriverMessage(state.driver_name + ".BGI", state.driver_places_tried);
    std::fprintf(stderr, "%s\n", places.c_str());
  }
  ActiveHost().Present(ScreenToShow(), KeyQueue());
  EndProgram(1);
}

void RequireGraphics() {
  if (!state.started) StopNotInitialized();
}

void CountDrawingCall() {
  if (++state.calls_since_tick == CallsPerTick) {
    state.calls_since_tick = 0;
    ActiveHost().Tick(ScreenToShow(), KeyQueue());
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Loads the registered driver's file and checks that it provides `mode` on this screen.
// Without a path the file is searched for (see DriverPlaces).
int16_t StartDriver(int16_t mode, const std::string& path) {
  std::string file_name = state.driver_name + ".BGI";
  FoundDriverFile found = path.empty() ? FindDriverFile(DriverPlaces(), file_name)
                                       : FindDriverFile({{path, path}}, file_name);
  state.driver_places_tried = found.tried;
  const auto& description = found.description;
  if (!description) return DriverFileNotFound;
  if (!SameName(description->name, state.driver_name)) return InvalidDriver;
  for (const DriverMode& provided : description->modes) {
    if (provided.number == mode && provided.width == ScreenWidth &&
        provided.height == ScreenHeight && provided.colours == NumDacEntries) {
      return FirstUserDriver;
    }
  }
  return InvalidMode;
}

}  // namespace

int16_t InstallUserDriver(const std::string& name, DetectCallback detect) {
  state.driver_name = name;
  state.detect = detect;
  if (TraceOn()) trace_detail::WordLine("InstallUserDriver", name, FirstUserDriver);
  return FirstUserDriver;
}

void InitGraph(int16_t& driver, int16_t& mode, const std::string& path) {
  if (state.detect == nullptr) {
    driver = GraphicsNotDetected;
  } else {
    if (driver == Detect) mode = state.detect();
    driver =
        (driver == Detect || driver == FirstUserDriver) ? StartDriver(mode, path) : InvalidDriver;
  }
  if (driver >= 0) {
    state.started = true;
    state.driver_places_tried.clear();
    state.pixels.fill(0);
    state.fill_colour = MaxColour;
    state.draw_colour = MaxColour;
  }
  TraceCall("InitGraph", {driver, mode});
}

void SetFillStyle(int pattern, int colour) {
  TraceCall("SetFillStyle", {pattern, colour});
  RequireGraphics();
  // Every pattern but EmptyFill is drawn solid: the program uses no other.
  state.fill_colour = pattern == EmptyFill ? 0 : LowByte(colour);
}

void SetColor(int colour) {
  TraceCall("SetColor", {colour});
  RequireGraphics();
  state.draw_colour = LowByte(colour);
}

void Bar(int x1, int y1, int x2, int y2) {
  TraceCall("Bar", {x1, y1, x2, y2});
  RequireGraphics();
  RasterBar(state.pixels.data(), x1, y1, x2, y2, state.fill_colour);
  CountDrawingCall();
}

void FillPoly(int num_points, const PointType* points) {
  if (TraceOn()) trace_detail::PolyLine(num_points, points);
  RequireGraphics();
  if (num_points > 0 && points != nullptr) {
    RasterFillPolygon(state.pixels.data(), points, num_points, state.fill_colour,
                      state.draw_colour);
  }
  CountDrawingCall();
}

void FillEllipse(int x, int y, int x_radius, int y_radius) {
  TraceCall("FillEllipse", {x, y, x_radius, y_radius});
  RequireGraphics();
  RasterFillEllipse(state.pixels.data(), x, y, x_radius, y_radius, state.fill_colour,
                    state.draw_colour);
  CountDrawingCall();
}

void PutPixel(int x, int y, int colour) {
  TraceCall("PutPixel", {x, y, colour});
  RequireGraphics();
  if (x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight) {
    state.pixels[static_cast<std::size_t>(y * ScreenWidth + x)] = LowByte(colour);
  }
  CountDrawingCall();
}

void SetDacColor(int index, int red, int green, int blue) {
  TraceCall("SetDacColor", {index, red, green, blue});
  constexpr int ComponentBits = 0x3F;
  state.dac[LowByte(index)] = DacColor{static_cast<uint8_t>(red & ComponentBits),
                                       static_cast<uint8_t>(green & ComponentBits),
                                       static_cast<uint8_t>(blue & ComponentBits)};
}

bool GraphicsStarted() {
  return state.started;
}

const uint8_t* Framebuffer() {
  return state.pixels.data();
}

const std::array<DacColor, NumDacEntries>& Dac() {
  return state.dac;
}

ShownScreen ScreenToShow() {
  return ShownScreen{state.started, state.pixels.data(), &state.dac, &Text()};
}

void ResetGraphics() {
  state = GraphicsState{};
}
