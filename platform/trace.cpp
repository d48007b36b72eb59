// The trace recorder. A traced call stores a compact record: where its name is, the number
// of values and the values as they are. Records are turned into lines only when a block of
// them is flushed, into one buffer without per-character appends, so tracing a whole picture
// (some 150,000 lines) stays cheap for the drawing, and a block sink can format them on
// another thread.
#include "platform/trace.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "platform/screen.h"

namespace {

// A record starts with this head. `name` null: `size` bytes of formatted lines follow (rare
// lines with text in them). Otherwise the name's length is in the top byte of `size`, the
// number of values in the rest, and the values follow as ints.
struct RecordHead {
  const char* name;
  uint32_t size;
};
constexpr std::size_t HeadBytes = sizeof(const char*) + sizeof(uint32_t);
constexpr uint32_t NameShift = 24;
constexpr std::size_t MaxRecordValues = (std::size_t{1} << NameShift) - 1;
constexpr std::size_t MaxNameBytes = 255;

// Records are stored in one block of memory; when it is nearly full a block sink takes it
// whole, a file sink gets its lines in one write, a memory sink appends them to `collected`.
constexpr std::size_t BlockBytes = 1 << 20;

TraceState& Recorder() {
  return CurrentMachine().trace;
}

// The widest int in decimal, with its sign and the space before it.
constexpr std::size_t MaxIntBytes = 12;

void Flush() {
  TraceState& recorder = Recorder();
  if (recorder.used == 0) return;
  if (recorder.take_block) {
    recorder.block.resize(recorder.used);
    recorder.take_block(recorder.block);
  } else {
    std::string_view lines = recorder.formatter.Lines(recorder.block.data(), recorder.used);
    if (recorder.sink != nullptr) {
      std::fwrite(lines.data(), 1, lines.size(), recorder.sink);
    } else {
      recorder.collected.append(lines);
    }
  }
  recorder.used = 0;
}

// Room for `bytes` more at the end of the block; returns where to write them.
inline char* Reserve(std::size_t bytes) {
  TraceState& recorder = Recorder();
  if (recorder.block.size() - recorder.used < bytes) {
    Flush();
    if (recorder.block.size() < std::max(bytes, BlockBytes)) {
      recorder.block.resize(std::max(bytes, BlockBytes));
    }
  }
  return recorder.block.data() + recorder.used;
}

inline void Commit(const char* end) {
  TraceState& recorder = Recorder();
  recorder.used = static_cast<std::size_t>(end - recorder.block.data());
}

inline char* PutHead(char* out, const char* name, uint32_t size) {
  std::memcpy(out, &name, sizeof name);
  std::memcpy(out + sizeof name, &size, sizeof size);
  return out + HeadBytes;
}

// Ends the sink in use, writing out what it holds.
void EndSink() {
  Flush();
  TraceState& recorder = Recorder();
  if (recorder.sink != nullptr) std::fflush(recorder.sink);
  recorder.sink = nullptr;
  recorder.take_block = nullptr;
}

char* Append(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// 0 ... 999 as a space and the value in decimal, left-aligned in eight bytes: nearly every
// value traced is a coordinate, colour or small count, and one eight-byte copy from a table
// small enough to stay in the nearest cache writes it.
constexpr int TabledInts = 1000;
constexpr std::size_t EntryBytes = 8;
struct IntTable {
  char entries[TabledInts][EntryBytes];
};

constexpr IntTable MakeIntTable() {
  IntTable table{};
  for (int value = 0; value < TabledInts; ++value) {
    int length = value >= 100 ? 3 : value >= 10 ? 2 : 1;
    char* entry = table.entries[value];
    entry[0] = ' ';
    for (int i = length, rest = value; i >= 1; --i, rest /= 10) {
      entry[i] = static_cast<char>('0' + rest % 10);
    }
  }
  return table;
}

constexpr IntTable Ints = MakeIntTable();

// The space and digits of a tabled value. Computed rather than looked up, so that where the
// next value goes does not wait for the table.
inline int TabledBytes(unsigned magnitude) {
  return 2 + (magnitude >= 10) + (magnitude >= 100);
}

// A space and the value in decimal. Writes up to nine bytes, fewer than MaxIntBytes.
inline char* AppendInt(char* out, int value) {
  if (value >= 0 && value < TabledInts) {
    std::memcpy(out, Ints.entries[value], EntryBytes);
    return out + TabledBytes(static_cast<unsigned>(value));
  }
  if (value < 0 && value > -TabledInts) {
    std::memcpy(out + 1, Ints.entries[-value], EntryBytes);
    out[0] = ' ';
    out[1] = '-';
    return out + 1 + TabledBytes(static_cast<unsigned>(-value));
  }
  *out++ = ' ';
  return std::to_chars(out, out + MaxIntBytes, value).ptr;
}

// Copies `count` items of `Item`: the counts traced most often by copies of a known size,
// which compile to a few moves instead of a call.
template <typename Item>
inline void CopyItems(char* out, const Item* items, std::size_t count) {
  switch (count) {
    case 0:
      return;
    case 1:
      std::memcpy(out, items, sizeof(Item));
      return;
    case 2:
      std::memcpy(out, items, 2 * sizeof(Item));
      return;
    case 3:
      std::memcpy(out, items, 3 * sizeof(Item));
      return;
    case 4:
      std::memcpy(out, items, 4 * sizeof(Item));
      return;
    default:
      std::memcpy(out, items, count * sizeof(Item));
  }
}

// A record of text: `bytes` of lines, written by `write`, which returns their end.
template <typename Write>
void TextRecord(std::size_t bytes, Write write) {
  char* out = Reserve(HeadBytes + bytes);
  char* text = out + HeadBytes;
  char* end = write(text);
  PutHead(out, nullptr, static_cast<uint32_t>(end - text));
  Commit(end);
}

// A record of a name and values: the values are copied as they are. A name or a number of
// values too long for the head is formatted at once.
inline void ValuesRecord(std::string_view name, std::size_t count, const int* values) {
  if (name.size() > MaxNameBytes || count > MaxRecordValues) [[unlikely]] {
    TextRecord(name.size() + count * MaxIntBytes + 1, [&](char* out) {
      out = Append(out, name);
      for (std::size_t i = 0; i < count; ++i) out = AppendInt(out, values[i]);
      *out++ = '\n';
      return out;
    });
    return;
  }
  char* out = Reserve(HeadBytes + count * sizeof(int));
  out = PutHead(out, name.data(), static_cast<uint32_t>(name.size() << NameShift | count));
  CopyItems(out, values, count);
  Commit(out + count * sizeof(int));
}

}  // namespace

std::string_view TraceFormatter::Lines(const char* records, std::size_t size) {
  std::size_t at = 0;
  // Room for `bytes` more lines.
  auto room = [this, &at](std::size_t bytes) {
    if (capacity_ - at >= bytes) return;
    std::size_t capacity = std::max({bytes + at, 2 * capacity_, size_t{1} << 16});
    auto text = std::make_unique<char[]>(capacity);
    if (at > 0) std::memcpy(text.get(), text_.get(), at);
    text_ = std::move(text);
    capacity_ = capacity;
  };
  room(size * 3);
  const char* end = records + size;
  while (records < end) {
    RecordHead head;
    std::memcpy(&head.name, records, sizeof head.name);
    std::memcpy(&head.size, records + sizeof head.name, sizeof head.size);
    records += HeadBytes;
    if (head.name == nullptr) {
      room(head.size);
      std::memcpy(text_.get() + at, records, head.size);
      at += head.size;
      records += head.size;
      continue;
    }
    std::size_t name_size = head.size >> NameShift;
    std::size_t count = head.size & MaxRecordValues;
    room(std::max(name_size, CachedNameBytes) + count * MaxIntBytes + 1);
    char* out = text_.get() + at;
    if (name_size < CachedNameBytes) {
      auto slot = reinterpret_cast<std::uintptr_t>(head.name) / alignof(char) % CachedNames;
      CachedName& cached = names_[slot];
      if (cached.where != head.name) {
        cached.where = head.name;
        std::memset(cached.text, 0, CachedNameBytes);
        std::memcpy(cached.text, head.name, name_size);
      }
      std::memcpy(out, cached.text, CachedNameBytes);
      out += name_size;
    } else {
      out = Append(out, std::string_view(head.name, name_size));
    }
    for (std::size_t i = 0; i < count; ++i, records += sizeof(int)) {
      int value;
      std::memcpy(&value, records, sizeof value);
      out = AppendInt(out, value);
    }
    *out++ = '\n';
    at = static_cast<std::size_t>(out - text_.get());
  }
  return {text_.get(), at};
}

namespace trace_detail {

void Line(std::string_view name, std::initializer_list<int> values) {
  ValuesRecord(name, values.size(), values.begin());
}

void TextLine(std::string_view name, std::string_view text) {
  TextRecord(name.size() + text.size() + 2, [&](char* out) {
    out = Append(out, name);
    *out++ = ' ';
    out = Append(out, text);
    *out++ = '\n';
    return out;
  });
}

void WordLine(std::string_view name, std::string_view word, int value) {
  TextRecord(name.size() + word.size() + MaxIntBytes + 2, [&](char* out) {
    out = Append(out, name);
    *out++ = ' ';
    out = Append(out, word);
    out = AppendInt(out, value);
    *out++ = '\n';
    return out;
  });
}

void PolyLine(int num_points, const PointType* points) {
  static_assert(sizeof(PointType) == 2 * sizeof(int), "points are copied as pairs of ints");
  constexpr std::string_view Name = "FillPoly";
  std::size_t count = num_points > 0 ? static_cast<std::size_t>(num_points) : 0;
  if (2 * count + 1 <= MaxRecordValues) [[likely]] {
    char* out = Reserve(HeadBytes + (2 * count + 1) * sizeof(int));
    out = PutHead(out, Name.data(),
                  static_cast<uint32_t>(Name.size() << NameShift | (2 * count + 1)));
    std::memcpy(out, &num_points, sizeof num_points);
    CopyItems(out + sizeof(int), points, count);
    Commit(out + (2 * count + 1) * sizeof(int));
    return;
  }
  // More points than a record counts: formatted at once.
  TextRecord(Name.size() + (2 * count + 1) * MaxIntBytes + 1, [&](char* out) {
    out = Append(out, Name);
    out = AppendInt(out, num_points);
    for (std::size_t i = 0; i < count; ++i) {
      out = AppendInt(out, points[i].x);
      out = AppendInt(out, points[i].y);
    }
    *out++ = '\n';
    return out;
  });
}

}  // namespace trace_detail

void TraceToFile(std::FILE* file) {
  EndSink();
  TraceState& recorder = Recorder();
  recorder.collected.clear();
  recorder.sink = file;
  recorder.enabled = true;
}

void TraceToBlocks(std::function<void(std::vector<char>&)> take) {
  EndSink();
  TraceState& recorder = Recorder();
  recorder.collected.clear();
  recorder.take_block = std::move(take);
  recorder.enabled = true;
}

void TraceToMemory() {
  EndSink();
  TraceState& recorder = Recorder();
  recorder.collected.clear();
  recorder.enabled = true;
}

void StopTrace() {
  EndSink();
  Recorder().enabled = false;
}

void FlushTrace() {
  Flush();
}

std::string TakeTrace() {
  TraceState& recorder = Recorder();
  if (recorder.sink == nullptr && !recorder.take_block) Flush();
  std::string lines;
  lines.swap(recorder.collected);
  return lines;
}
