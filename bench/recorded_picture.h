// One picture's drawing calls, recorded by the trace recorder and parsed back, so the same
// work can be replayed through our rasterizer and through other ones.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/graphics.h"

struct DrawingCall {
  enum class Kind : uint8_t { FillStyle, Colour, Bar, Poly, Ellipse, Pixel, Dac };
  Kind kind;
  // The call's integers, as traced; for FillPoly the index of its first point in the
  // picture's points and their number.
  int values[4];
};

// The calls in order, and the points of all FillPoly calls in one array, so a replay reads
// memory in order as the program's own calls do.
struct RecordedPicture {
  std::vector<DrawingCall> calls;
  std::vector<PointType> points;
};

// Parses the drawing and DAC lines of a trace; other lines are skipped.
RecordedPicture ParseDrawingCalls(std::string_view trace);

// Runs StartUp and one picture on the headless host with this seed and records its calls.
RecordedPicture RecordPicture(uint32_t seed);

// Replays one call, or all calls in order, through the platform's drawing calls (graphics
// must be started).
void ReplayCall(const RecordedPicture& picture, const DrawingCall& call);
void ReplayThroughPlatform(const RecordedPicture& picture);

// How many calls of each kind a recording holds.
struct CallCounts {
  long polygons = 0, ellipses = 0, bars = 0, pixels = 0;
};
CallCounts CountCalls(const RecordedPicture& picture);
