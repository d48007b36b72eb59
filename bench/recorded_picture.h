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
  int values[4];                  // the call's integers, as traced
  std::vector<PointType> points;  // FillPoly only
};

// Parses the drawing and DAC lines of a trace; other lines are skipped.
std::vector<DrawingCall> ParseDrawingCalls(std::string_view trace);

// Runs StartUp and one picture on the headless host with this seed and records its calls.
std::vector<DrawingCall> RecordPicture(uint32_t seed);

// Replays the calls through the platform's drawing calls (graphics must be started).
void ReplayThroughPlatform(const std::vector<DrawingCall>& calls);

// How many calls of each kind a recording holds.
struct CallCounts {
  long polygons = 0, ellipses = 0, bars = 0, pixels = 0;
};
CallCounts CountCalls(const std::vector<DrawingCall>& calls);
