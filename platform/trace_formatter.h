// Turns the trace recorder's blocks of records into lines. Implemented in trace.cpp, beside
// the records it reads.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

// Turns blocks of records into lines, reusing its memory from block to block.
class TraceFormatter {
 public:
  // The lines of the records; valid until the next call.
  std::string_view Lines(const char* records, std::size_t size);

 private:
  // Names seen lately, each padded to a fixed size so that one copy of known length writes
  // it; found by where the name is.
  static constexpr std::size_t CachedNameBytes = 32;
  static constexpr std::size_t CachedNames = 64;
  struct CachedName {
    const char* where = nullptr;
    char text[CachedNameBytes] = {};
  };
  std::unique_ptr<char[]> text_;
  std::size_t capacity_ = 0;
  std::unique_ptr<CachedName[]> names_ = std::make_unique<CachedName[]>(CachedNames);
};
