// The driver file: a small text file whose first line names the driver and whose other
// lines list the modes it provides as `mode <number> <width>x<height> <colours>`; lines
// beginning with '#' are comments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DriverMode {
  int16_t number;
  int width;
  int height;
  int colours;
};

struct DriverDescription {
  std::string name;
  std::vector<DriverMode> modes;
};

// Files larger than this are not driver files and are not read.
constexpr std::size_t MaxDriverFileBytes = 64 * 1024;

// Parses the text of a driver file; nullopt when it is empty, truncated or malformed.
std::optional<DriverDescription> ParseDriverFile(std::string_view text);
// Reads and parses a driver file; nullopt when it is missing, not a regular file,
// unreadable, too large or malformed.
std::optional<DriverDescription> ReadDriverFile(const std::string& file_name);
