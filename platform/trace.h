// The trace recorder: when switched on, every platform call and random draw appends one
// line, fields separated by one space, integers in decimal. Off, it costs one branch.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct PointType;

namespace trace_detail {
extern bool enabled;
void Line(std::string_view name, std::initializer_list<int> values);
void TextLine(std::string_view name, std::string_view text);
void WordLine(std::string_view name, std::string_view word, int value);
void PolyLine(int num_points, const PointType* points);
}  // namespace trace_detail

// Switches the recorder on, writing to `file` (buffered; flushed by StopTrace).
void TraceToFile(std::FILE* file);
// Switches the recorder on, handing each block of whole lines to `take`, which takes the
// contents of the vector (it may leave another vector's storage in it for reuse).
void TraceToBlocks(std::function<void(std::vector<char>&)> take);
// Switches the recorder on, collecting the lines in memory for TakeTrace.
void TraceToMemory();
// Switches the recorder off and flushes what it holds.
void StopTrace();
// Hands the lines held so far to the sink, which stays the same.
void FlushTrace();
// The lines collected in memory since TraceToMemory or the last TakeTrace.
std::string TakeTrace();

inline bool TraceOn() {
  return trace_detail::enabled;
}

inline void TraceCall(std::string_view name, std::initializer_list<int> values = {}) {
  if (trace_detail::enabled) trace_detail::Line(name, values);
}
