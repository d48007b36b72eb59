// The trace recorder. Lines are formatted into one buffer; a file sink is written in large
// blocks, so tracing a whole picture (some 150,000 lines) stays cheap.
#include "platform/trace.h"

#include <charconv>

#include "platform/graphics.h"

namespace trace_detail {
bool enabled = false;
}

namespace {

std::string buffer;
std::FILE* sink = nullptr;
constexpr std::size_t FlushBytes = 1 << 16;

void AppendInt(int value) {
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  buffer.append(digits, result.ptr);
}

void EndLine() {
  buffer.push_back('\n');
  if (sink != nullptr && buffer.size() >= FlushBytes) {
    std::fwrite(buffer.data(), 1, buffer.size(), sink);
    buffer.clear();
  }
}

void Flush() {
  if (sink != nullptr && !buffer.empty()) {
    std::fwrite(buffer.data(), 1, buffer.size(), sink);
    std::fflush(sink);
    buffer.clear();
  }
}

}  // namespace

namespace trace_detail {

void Line(std::string_view name, std::initializer_list<int> values) {
  buffer.append(name);
  for (int value : values) {
    buffer.push_back(' ');
    AppendInt(value);
  }
  EndLine();
}

void TextLine(std::string_view name, std::string_view text) {
  buffer.append(name);
  buffer.push_back(' ');
  buffer.append(text);
  EndLine();
}

void WordLine(std::string_view name, std::string_view word, int value) {
  buffer.append(name);
  buffer.push_back(' ');
  buffer.append(word);
  buffer.push_back(' ');
  AppendInt(value);
  EndLine();
}

void PolyLine(int num_points, const PointType* points) {
  buffer.append("FillPoly ");
  AppendInt(num_points);
  for (int i = 0; i < num_points; ++i) {
    buffer.push_back(' ');
    AppendInt(points[i].x);
    buffer.push_back(' ');
    AppendInt(points[i].y);
  }
  EndLine();
}

}  // namespace trace_detail

void TraceToFile(std::FILE* file) {
  Flush();
  buffer.clear();
  sink = file;
  trace_detail::enabled = true;
}

void TraceToMemory() {
  Flush();
  buffer.clear();
  sink = nullptr;
  trace_detail::enabled = true;
}

void StopTrace() {
  Flush();
  sink = nullptr;
  trace_detail::enabled = false;
}

std::string TakeTrace() {
  std::string lines;
  lines.swap(buffer);
  return lines;
}
