/*
 * Gets the drawing calls of one picture as data that can be replayed. The whole program runs
 * headless with its trace kept in memory, and the trace's text is then parsed line by line into
 * small records of a kind and four integers. Polygon points go into one array shared by the
 * recording, so a polygon's record makes sense only together with the recording it came from.
 * Replaying turns each record back into the platform call it was read from, in the recorded order.
 */
#include "bench/recorded_picture.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "hosts/headless.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/trace.h"
#include "shell/shell.h"

namespace {

// Stops at the first thing that is not an int, or does not fit one, and keeps what came before: "4
// 10 -5 x" gives 4, 10, -5. Spaces are skipped by hand because from_chars does not skip them.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  const char* position = text.data();
  const char* end = text.data() + text.size();
  while (position < end) {
    while (position < end && *position == ' ') ++position;
    int value = 0;
    auto result = std::from_chars(position, end, value);
    if (result.ec != std::errc{}) break;
    numbers.push_back(value);
    position = result.ptr;
  }
  return numbers;
}

// The space after the name is required, so a longer name that merely starts with this one does not
// match. The line is left untouched on failure, so the caller can try the next name on it.
bool TakeName(std::string_view& line, std::string_view name) {
  if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ' ') {
    return false;
  }
  line.remove_prefix(name.size() + 1);
  return true;
}

// Values that the line lacks stay 0, and those past the fourth are dropped.
DrawingCall Call(DrawingCall::Kind kind, const std::vector<int>& numbers) {
  DrawingCall call{kind, {0, 0, 0, 0}};
  for (std::size_t i = 0; i < numbers.size() && i < 4; ++i) call.values[i] = numbers[i];
  return call;
}

}  // namespace

RecordedPicture ParseDrawingCalls(std::string_view trace) {
  using Kind = DrawingCall::Kind;
  RecordedPicture picture;
  std::vector<DrawingCall>& calls = picture.calls;
  while (!trace.empty()) {
    std::size_t end = trace.find('\n');
    std::string_view line = trace.substr(0, end);
    trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
    if (TakeName(line, "FillPoly")) {
      auto numbers = Numbers(line);
      int first = static_cast<int>(picture.points.size());
      // Starts at 1 to skip the traced point count; the stored count comes from the pairs actually
      // read. With 4 points already held, "3 0 0 10 0 10 5" adds three and records {4, 3}.
      for (std::size_t i = 1; i + 1 < numbers.size(); i += 2) {
        picture.points.push_back(PointType{numbers[i], numbers[i + 1]});
      }
      calls.push_back(Call(Kind::Poly, {first, static_cast<int>(picture.points.size()) - first}));
    } else if (TakeName(line, "SetFillStyle")) {
      calls.push_back(Call(Kind::FillStyle, Numbers(line)));
    } else if (TakeName(line, "SetColor")) {
      calls.push_back(Call(Kind::Colour, Numbers(line)));
    } else if (TakeName(line, "Bar")) {
      calls.push_back(Call(Kind::Bar, Numbers(line)));
    } else if (TakeName(line, "FillEllipse")) {
      calls.push_back(Call(Kind::Ellipse, Numbers(line)));
    } else if (TakeName(line, "PutPixel")) {
      calls.push_back(Call(Kind::Pixel, Numbers(line)));
    } else if (TakeName(line, "SetDacColor")) {
      calls.push_back(Call(Kind::Dac, Numbers(line)));
    }
  }
  return picture;
}

RecordedPicture RecordPicture(uint32_t seed) {
  Machine machine;
  MachineScope bound(machine);
  HeadlessHost host({KeyStroke::Character('x'), KeyStroke::Character(key::Escape)});
  SetHost(&host);
  TraceToMemory();
  RunProgram(RunSettings::Seeded(seed));
  StopTrace();
  std::string trace = TakeTrace();
  // Only the picture: from its ClearScreen on (the first Bar after InitGraph).
  std::size_t start = trace.find("\nInitGraph ");
  if (start == std::string::npos) throw std::runtime_error("graphics did not start");
  // The view points into the local trace, which is fine as parsing copies the integers out.
  return ParseDrawingCalls(std::string_view(trace).substr(start + 1));
}

void ReplayCall(const RecordedPicture& picture, const DrawingCall& call) {
  using Kind = DrawingCall::Kind;
  const int* v = call.values;
  switch (call.kind) {
    case Kind::FillStyle:
      SetFillStyle(v[0], v[1]);
      break;
    case Kind::Colour:
      SetColor(v[0]);
      break;
    case Kind::Bar:
      Bar(v[0], v[1], v[2], v[3]);
      break;
    case Kind::Poly:
      // The address is formed only now: an index stays valid while the array grows during parsing,
      // a pointer would not.
      FillPoly(v[1], picture.points.data() + v[0]);
      break;
    case Kind::Ellipse:
      FillEllipse(v[0], v[1], v[2], v[3]);
      break;
    case Kind::Pixel:
      PutPixel(v[0], v[1], v[2]);
      break;
    case Kind::Dac:
      SetDacColor(v[0], v[1], v[2], v[3]);
      break;
  }
}

void ReplayThroughPlatform(const RecordedPicture& picture) {
  for (const DrawingCall& call : picture.calls) ReplayCall(picture, call);
}

CallCounts CountCalls(const RecordedPicture& picture) {
  CallCounts counts;
  for (const DrawingCall& call : picture.calls) {
    switch (call.kind) {
      case DrawingCall::Kind::Poly:
        ++counts.polygons;
        break;
      case DrawingCall::Kind::Ellipse:
        ++counts.ellipses;
        break;
      case DrawingCall::Kind::Bar:
        ++counts.bars;
        break;
      case DrawingCall::Kind::Pixel:
        ++counts.pixels;
        break;
      default:
        break;
    }
  }
  return counts;
}
