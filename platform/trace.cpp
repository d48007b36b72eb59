// The trace recorder. Lines are formatted into one block of memory without per-character
// appends, and a file sink is written a whole block at a time, so tracing a whole picture
// (some 150,000 lines) stays cheap.
#include "platform/trace.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/graphics.h"

namespace trace_detail {
bool enabled = false;
}

namespace {

// Lines are formatted straight into one block of memory; a file sink gets the block in one
// write when it is nearly full, a memory sink appends it to `collected`.
constexpr std::size_t BlockBytes = 1 << 20;
std::vector<char> block;  // allocated at the first line
std::size_t used = 0;
std::string collected;
std::FILE* sink = nullptr;

// The widest int in decimal, with its sign and the space before it.
constexpr std::size_t MaxIntBytes = 12;

void Flush() {
  if (used == 0) return;
  if (sink != nullptr) {
    std::fwrite(block.data(), 1, used, sink);
  } else {
    collected.append(block.data(), used);
  }
  used = 0;
}

// Room for `bytes` more at the end of the block; returns where to write them.
char* Reserve(std::size_t bytes) {
  if (block.size() - used < bytes) {
    Flush();
    block.resize(std::max(block.size(), std::max(bytes, BlockBytes)));
  }
  return block.data() + used;
}

void Commit(const char* end) {
  used = static_cast<std::size_t>(end - block.data());
}

char* Append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// 0 ... 9999 in decimal, left-aligned in four bytes, and their lengths: nearly every value
// traced is a coordinate, colour or small count.
constexpr int TabledInts = 10000;
struct IntTable {
  char digits[TabledInts][4];
  uint8_t length[TabledInts];
};

constexpr IntTable MakeIntTable() {
  IntTable table{};
  for (int value = 0; value < TabledInts; ++value) {
    int length = value >= 1000 ? 4 : value >= 100 ? 3 : value >= 10 ? 2 : 1;
    table.length[value] = static_cast<uint8_t>(length);
    for (int i = length - 1, rest = value; i >= 0; --i, rest /= 10) {
      table.digits[value][i] = static_cast<char>('0' + rest % 10);
    }
  }
  return table;
}

constexpr IntTable Ints = MakeIntTable();

// A space and the value in decimal.
char* AppendInt(char* out, int value) {
  *out++ = ' ';
  if (value > -TabledInts && value < TabledInts) {
    int magnitude = value < 0 ? -value : value;
    *out = '-';
    out += value < 0;
    std::memcpy(out, Ints.digits[magnitude], 4);
    return out + Ints.length[magnitude];
  }
  return std::to_chars(out, out + MaxIntBytes, value).ptr;
}

}  // namespace

namespace trace_detail {

void Line(std::string_view name, std::initializer_list<int> values) {
  char* out = Reserve(name.size() + values.size() * MaxIntBytes + 1);
  out = Append(out, name);
  for (int value : values) out = AppendInt(out, value);
  *out++ = '\n';
  Commit(out);
}

void TextLine(std::string_view name, std::string_view text) {
  char* out = Reserve(name.size() + text.size() + 2);
  out = Append(out, name);
  *out++ = ' ';
  out = Append(out, text);
  *out++ = '\n';
  Commit(out);
}

void WordLine(std::string_view name, std::string_view word, int value) {
  char* out = Reserve(name.size() + word.size() + MaxIntBytes + 2);
  out = Append(out, name);
  *out++ = ' ';
  out = Append(out, word);
  out = AppendInt(out, value);
  *out++ = '\n';
  Commit(out);
}

void PolyLine(int num_points, const PointType* points) {
  constexpr std::string_view Name = "FillPoly";
  std::size_t count = num_points > 0 ? static_cast<std::size_t>(num_points) : 0;
  char* out = Reserve(Name.size() + (2 * count + 1) * MaxIntBytes + 1);
  out = Append(out, Name);
  out = AppendInt(out, num_points);
  for (std::size_t i = 0; i < count; ++i) {
    out = AppendInt(out, points[i].x);
    out = AppendInt(out, points[i].y);
  }
  *out++ = '\n';
  Commit(out);
}

}  // namespace trace_detail

void TraceToFile(std::FILE* file) {
  Flush();
  if (sink != nullptr) std::fflush(sink);
  collected.clear();
  sink = file;
  trace_detail::enabled = true;
}

void TraceToMemory() {
  Flush();
  if (sink != nullptr) std::fflush(sink);
  collected.clear();
  sink = nullptr;
  trace_detail::enabled = true;
}

void StopTrace() {
  Flush();
  if (sink != nullptr) std::fflush(sink);
  sink = nullptr;
  trace_detail::enabled = false;
}

std::string TakeTrace() {
  if (sink == nullptr) Flush();
  std::string lines;
  lines.swap(collected);
  return lines;
}
