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
#include "platform/machine.h"
#include "platform/raster/raster.h"
#include "platform/trace.h"

namespace {

// The number InstallUserDriver gives the first driver registered.
constexpr int16_t FirstUserDriver = 10;
// The host sees the drawing every this many calls, so it can show the progress bar and take
// in input without a clock read per call.
constexpr unsigned CallsPerTick = 64;
constexpr uint8_t MaxColour = GraphicsState::MaxColour;

// Looked up afresh on every call, because each run binds a new machine; a reference kept from one
// run must not be used in the next.
GraphicsState& Graphics() {
  return CurrentMachine().graphics;
}

// Wraps instead of clamping: 256 becomes 0 and -1 becomes 255.
uint8_t LowByte(int value) {
  return static_cast<uint8_t>(value & 0xFF);
}

// The message goes both to the text screen and to standard error. The host is shown the screen
// before EndProgram throws, since nothing presents it afterwards on this path.
[[noreturn]] void StopNotInitialized() {
  constexpr const char* Message = "BGI Error: Graphics not initialized (use InitGraph)";
  console_detail::WriteTextQuietly(Message);
  console_detail::WriteTextQuietly("\n");
  std::fprintf(stderr, "%s\n", Message);
  // Filled by a failed driver start and cleared by a successful one, so the list appears only when
  // a start was attempted and its search came to nothing usable.
  if (!Graphics().driver_places_tried.empty()) {
    std::string places =
        NoUsableDriverMessage(Graphics().driver_name + ".BGI", Graphics().driver_places_tried);
    std::fprintf(stderr, "%s\n", places.c_str());
  }
  ActiveHost().Present(ScreenToShow(), KeyQueue());
  EndProgram(1);
}

// The drawing calls write their trace line before coming here, so the call that stops the program
// is still in the trace.
void RequireGraphics(const GraphicsState& graphics) {
  if (!graphics.started) StopNotInitialized();
}

// Out of line, so that the browser build can name it as a call that never suspends the
// program's stack (no host's Tick waits): the drawing calls then need none of the stack
// switching's bookkeeping.
[[gnu::noinline]] void TickHost() {
  ActiveHost().Tick(ScreenToShow(), KeyQueue());
}

// Calls 64, 128, 192 and so on reach the host. The count is cleared before the tick, so it is
// already right for the next round if the tick leaves by an exception.
void CountDrawingCall(GraphicsState& graphics) {
  if (++graphics.calls_since_tick == CallsPerTick) {
    graphics.calls_since_tick = 0;
    TickHost();
  }
}

// Compares without regard to case. The casts matter: toupper is undefined for a negative char.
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
  std::string file_name = Graphics().driver_name + ".BGI";
  // A given path becomes a list of one place, so a file missing there is not looked for anywhere
  // else.
  FoundDriverFile found = path.empty() ? FindDriverFile(DriverPlaces(), file_name)
                                       : FindDriverFile({{path, path}}, file_name);
  // Stored before the checks below, so that a file with the wrong name or mode is reported with
  // its places too.
  Graphics().driver_places_tried = found.tried;
  const auto& description = found.description;
  if (!description) return DriverFileNotFound;
  if (!SameName(description->name, Graphics().driver_name)) return InvalidDriver;
  for (const DriverMode& provided : description->modes) {
    // Number, width, height and colours must all match; a file that lists the right number with
    // another size ends in InvalidMode.
    if (provided.number == mode && provided.width == ScreenWidth &&
        provided.height == ScreenHeight && provided.colours == NumDacEntries) {
      return FirstUserDriver;
    }
  }
  return InvalidMode;
}

}  // namespace

// There is one slot for a driver: a second registration replaces the name and callback of the
// first and gets the same number, 10.
int16_t InstallUserDriver(const std::string& name, DetectCallback detect) {
  Graphics().driver_name = name;
  Graphics().detect = detect;
  if (TraceOn()) trace_detail::WordLine("InstallUserDriver", name, FirstUserDriver);
  return FirstUserDriver;
}

void InitGraph(int16_t& driver, int16_t& mode, const std::string& path) {
  if (Graphics().detect == nullptr) {
    driver = GraphicsNotDetected;
  } else {
    // Only Detect asks the callback, whose answer overwrites the caller's mode. With driver 10 the
    // caller's mode is tried as given, and any other number is refused without a search.
    if (driver == Detect) mode = Graphics().detect();
    driver =
        (driver == Detect || driver == FirstUserDriver) ? StartDriver(mode, path) : InvalidDriver;
  }
  // The error codes are all negative and a successful start gives 10, so the sign alone tells them
  // apart.
  if (driver >= 0) {
    Graphics().started = true;
    Graphics().driver_places_tried.clear();
    // The pixels and both colours are reset, but the DAC is not: entries set before the start keep
    // their values.
    Graphics().pixels.fill(0);
    Graphics().fill_colour = MaxColour;
    Graphics().draw_colour = MaxColour;
  }
  // Traced last, unlike the drawing calls, so that the line holds the resulting driver or error
  // code and the mode used.
  TraceCall("InitGraph", driver, mode);
}

void SetFillStyle(int pattern, int colour) {
  TraceCall("SetFillStyle", pattern, colour);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  // Every pattern but EmptyFill is drawn solid: the program uses no other.
  graphics.fill_colour = pattern == EmptyFill ? 0 : LowByte(colour);
}

void SetColor(int colour) {
  TraceCall("SetColor", colour);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  graphics.draw_colour = LowByte(colour);
}

void Bar(int x1, int y1, int x2, int y2) {
  TraceCall("Bar", x1, y1, x2, y2);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  RasterBar(graphics.pixels.data(), x1, y1, x2, y2, graphics.fill_colour);
  CountDrawingCall(graphics);
}

// A call without points draws nothing, yet it is traced and counted like the others.
void FillPoly(int num_points, const PointType* points) {
  if (TraceOn()) trace_detail::PolyLine(num_points, points);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  if (num_points > 0 && points != nullptr) {
    RasterFillPolygon(graphics.pixels.data(), points, num_points, graphics.fill_colour,
                      graphics.draw_colour);
  }
  CountDrawingCall(graphics);
}

// The points go to the trace only. Counting the call keeps the host's ticks at the same places in
// the drawing sequence as if FillPoly had been called.
void FillCoveredPoly(int num_points, const PointType* points) {
  if (TraceOn()) trace_detail::PolyLine(num_points, points);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  ++graphics.covered_polys;
  CountDrawingCall(graphics);
}

// The trace line leaves out last_row, so it reads the same as FillPoly's for these points.
void FillPartlyCoveredPoly(int num_points, const PointType* points, int last_row) {
  if (TraceOn()) trace_detail::PolyLine(num_points, points);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  if (num_points > 0 && points != nullptr) {
    RasterFillPolygonAbove(graphics.pixels.data(), points, num_points, graphics.fill_colour,
                           graphics.draw_colour, last_row);
  }
  CountDrawingCall(graphics);
}

uint64_t CoveredPolyCount() {
  return Graphics().covered_polys;
}

void FillEllipse(int x, int y, int x_radius, int y_radius) {
  TraceCall("FillEllipse", x, y, x_radius, y_radius);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  RasterFillEllipse(graphics.pixels.data(), x, y, x_radius, y_radius, graphics.fill_colour,
                    graphics.draw_colour);
  CountDrawingCall(graphics);
}

void PutPixel(int x, int y, int colour) {
  TraceCall("PutPixel", x, y, colour);
  GraphicsState& graphics = Graphics();
  RequireGraphics(graphics);
  // Both coordinates are checked before the index is formed: x = 640 on row 0 would otherwise give
  // index 640, the first pixel of row 1. The last valid point, (639, 479), gives 307,199.
  if (x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight) {
    graphics.pixels[static_cast<std::size_t>(y * ScreenWidth + x)] = LowByte(colour);
  }
  CountDrawingCall(graphics);
}

// Needs no started graphics, unlike the drawing calls, and does not count towards a tick. The
// trace gets the arguments as passed, before masking: a component of 64 is traced as 64 and stored
// as 0.
void SetDacColor(int index, int red, int green, int blue) {
  TraceCall("SetDacColor", index, red, green, blue);
  constexpr int ComponentBits = 0x3F;
  Graphics().dac[LowByte(index)] = DacColor{static_cast<uint8_t>(red & ComponentBits),
                                            static_cast<uint8_t>(green & ComponentBits),
                                            static_cast<uint8_t>(blue & ComponentBits)};
}

bool GraphicsStarted() {
  return Graphics().started;
}

// Points into the current machine's state, so it must be fetched again once another machine is
// bound.
const uint8_t* Framebuffer() {
  return Graphics().pixels.data();
}

const std::array<DacColor, NumDacEntries>& Dac() {
  return Graphics().dac;
}

// Hands out pointers to the live pixels, DAC and text, not copies: later drawing shows through
// them, and they go no further than the machine they came from. Only the started flag is fixed at
// the time of the call.
ShownScreen ScreenToShow() {
  return ShownScreen{Graphics().started, Graphics().pixels.data(), &Graphics().dac, &Text()};
}
