// The machine: the whole state of one run in one value. Its parts are the graphics (pixels,
// DAC, colours, driver), the text screen, the key queue, the random source, the run record,
// the picture's progress, the trace recorder, the rasterizer's write recorder, the host and
// the session's picture history.
// A new run is a new Machine. The platform's calls work on the machine bound to the calling
// thread (MachineScope), so two machines run side by side on two threads.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/key_stroke.h"
#include "platform/raster/raster.h"
#include "platform/screen.h"
#include "platform/trace_formatter.h"

class Host;
class PictureHistory;

struct GraphicsState {
  // The highest colour index, the fill and drawing colour after graphics start.
  static constexpr uint8_t MaxColour = 255;
  bool started = false;
  std::string driver_name;
  int16_t (*detect)() = nullptr;  // the registered driver's detect callback
  uint8_t fill_colour = MaxColour;
  uint8_t draw_colour = MaxColour;
  unsigned calls_since_tick = 0;
  uint64_t covered_polys = 0;  // FillCoveredPoly calls, which rasterized nothing
  // The places the last failed graphics start looked for its driver file.
  std::vector<std::string> driver_places_tried;
  std::array<uint8_t, ScreenWidth * ScreenHeight> pixels{};
  std::array<DacColor, NumDacEntries> dac{};
};

struct KeyQueueState {
  std::deque<KeyStroke> queue;
  // The scan code of the key whose 0 was read last: it waits outside the buffer, as the BIOS
  // handed over both codes at once and the program kept the second.
  bool scan_code_waiting = false;
  uint8_t waiting_scan_code = 0;
};

struct RandomState {
  std::mt19937 engine{0};
  bool scripted = false;
  std::vector<int> script;
  std::size_t script_position = 0;
  uint64_t draw_count = 0;
  uint32_t last_seed = 0;
};

// What makes the picture on the screen again: the run's seed, how many values the title
// drew before its key came, and every key code read since, the title's key first.
struct RunRecord {
  uint32_t seed = 0;
  uint64_t title_draws = 0;
  std::vector<uint8_t> codes;  // every code read, the title's key first
};

struct TraceState {
  bool enabled = false;
  std::vector<char> block;  // allocated at the first record
  std::size_t used = 0;
  std::string collected;
  std::FILE* sink = nullptr;
  std::function<void(std::vector<char>&)> take_block;
  TraceFormatter formatter;  // for the file and memory sinks
};

struct Machine {
  GraphicsState graphics;
  TextScreen text = BlankTextScreen();
  KeyQueueState keys;
  RandomState random;
  RunRecord record;
  // Progress steps taken for the current picture, 0-229; the picture layer's Progress.
  int16_t progress = 0;
  TraceState trace;
  // Where the rasterizer appends its writes, or null (RecordRasterWrites).
  std::vector<RasterWrite>* recorded_writes = nullptr;
  // The active host (SetHost); null: the null host stands in.
  Host* host = nullptr;
  // The session's pictures, which outlive the run (SetPictureHistory); null: no steps.
  PictureHistory* history = nullptr;

  static TextScreen BlankTextScreen();
};

namespace machine_detail {
// The machine of this thread's run; a thread-local pointer rather than a parameter, since
// every platform call needs it and nothing between the program and the platform should
// pass it on. The core is linked only into programs, never into a shared library, so the
// pointer is reached at a fixed offset from the thread's own block, in one load.
[[gnu::tls_model("local-exec")]] extern constinit thread_local Machine* Current;
}  // namespace machine_detail

// The machine bound to this thread; a run binds one before any platform call.
inline Machine& CurrentMachine() {
  return *machine_detail::Current;
}

// Binds a machine to this thread for its lifetime, and the one bound before again after.
class MachineScope {
 public:
  explicit MachineScope(Machine& machine) : previous_(machine_detail::Current) {
    machine_detail::Current = &machine;
  }
  ~MachineScope() { machine_detail::Current = previous_; }
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};
