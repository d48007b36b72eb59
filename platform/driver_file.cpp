/*
 * Turns the text of a driver file into a name and a list of modes, or into nothing at all: one bad
 * line rejects the whole file. Whole-file checks come first, then the text is cut line by line,
 * and each mode line is consumed from the left by small helpers that shorten a string view as they
 * match.
 */
#include "platform/driver_file.h"

#include <charconv>

#include "platform/small_file.h"

namespace {

// Drops the '\r' of CRLF line ends as well as blanks, so such files parse the same.
std::string_view TrimLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

// Reads a decimal number at the front of `text` and removes it; false when there is none.
template <typename Number>
bool TakeNumber(std::string_view& text, Number& number) {
  // from_chars skips no blanks and reports a value too large for the type as an error, so 40000
  // fails for an int16_t mode number.
  auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  if (result.ec != std::errc{} || result.ptr == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(result.ptr - text.data()));
  return true;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

// `mode <number> <width>x<height> <colours>`
std::optional<DriverMode> ParseModeLine(std::string_view line) {
  DriverMode mode{};
  // Each step runs only if the one before it matched, and the final test rejects trailing text.
  // "mode 2 640x480 256" gives 2, 640, 480 and 256; a second space between the fields fails.
  if (!TakeText(line, "mode ") || !TakeNumber(line, mode.number) || !TakeText(line, " ") ||
      !TakeNumber(line, mode.width) || !TakeText(line, "x") || !TakeNumber(line, mode.height) ||
      !TakeText(line, " ") || !TakeNumber(line, mode.colours) || !line.empty()) {
    return std::nullopt;
  }
  // A minus sign gets through TakeNumber, so the ranges are checked here; mode number 0 is
  // allowed.
  if (mode.number < 0 || mode.width <= 0 || mode.height <= 0 || mode.colours <= 0) {
    return std::nullopt;
  }
  return mode;
}

bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    bool letter_or_digit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

}  // namespace

std::optional<DriverDescription> ParseDriverFile(std::string_view text) {
  if (text.size() > MaxDriverFileBytes) return std::nullopt;
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // A complete file ends with a line end; one cut short does not.
  if (text.empty() || text.back() != '\n') return std::nullopt;

  DriverDescription description;
  bool first_line = true;
  while (!text.empty()) {
    // Always found, because the text was checked to end in '\n' and each pass removes whole lines.
    std::size_t end = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (first_line) {
      // The name must come first: a blank line or a comment above it fails this test.
      if (!ValidName(line)) return std::nullopt;
      description.name = std::string(line);
      first_line = false;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    auto mode = ParseModeLine(line);
    if (!mode) return std::nullopt;
    description.modes.push_back(*mode);
  }
  if (description.modes.empty()) return std::nullopt;
  return description;
}

std::optional<DriverDescription> ReadDriverFile(const std::string& file_name) {
  std::optional<std::string> text = ReadSmallFile(file_name, MaxDriverFileBytes);
  if (!text) return std::nullopt;
  return ParseDriverFile(*text);
}
