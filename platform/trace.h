// The trace recorder: when switched on, every platform call and random draw appends one
// line, fields separated by one space, integers in decimal. Off, it costs one branch. On, a
// call stores a compact record, which is turned into its line when the block of records is
// written out.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/trace_formatter.h"

namespace trace_detail {
// `name`: a string that lives as long as the program (a literal): records keep where it is.
void Line(std::string_view name, std::initializer_list<int> values);
void TextLine(std::string_view name, std::string_view text);
void WordLine(std::string_view name, std::string_view word, int value);
void PolyLine(int num_points, const PointType* points);
}  // namespace trace_detail

// Switches the recorder on, writing to `file` (buffered; flushed by StopTrace).
void TraceToFile(std::FILE* file);
// Switches the recorder on, handing each block of records to `take`, which takes the
// contents of the vector (it may leave another vector's storage in it for reuse) and turns
// them into lines with a TraceFormatter, on any thread.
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
  return CurrentMachine().trace.enabled;
}

namespace trace_detail {
// Out of line, so that a call that is not traced builds no list of its values and its
// frame holds no array (which the stack protector would guard on every call).
template <std::size_t N, typename... Values>
[[gnu::noinline, gnu::cold]] void ValuesLine(const char (&name)[N], Values... values) {
  Line(std::string_view(name, N - 1), {values...});
}
}  // namespace trace_detail

// `name` is a literal: the record keeps only where it is. The values are ints.
template <std::size_t N, typename... Values>
inline void TraceCall(const char (&name)[N], Values... values) {
  if (TraceOn()) [[unlikely]]
    trace_detail::ValuesLine(name, values...);
}
