#include "platform/driver_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace {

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
  if (!TakeText(line, "mode ") || !TakeNumber(line, mode.number) || !TakeText(line, " ") ||
      !TakeNumber(line, mode.width) || !TakeText(line, "x") || !TakeNumber(line, mode.height) ||
      !TakeText(line, " ") || !TakeNumber(line, mode.colours) || !line.empty()) {
    return std::nullopt;
  }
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
    std::size_t end = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, end));
    text.remove_prefix(end + 1);
    if (first_line) {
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
  // Opened first and checked on the open descriptor, so that what is checked is what is
  // read. O_NONBLOCK keeps a FIFO put in its place from blocking the open; it changes
  // nothing for the regular file that is read.
  int descriptor = open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::string text;
  bool usable = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::size_t>(status.st_size) <= MaxDriverFileBytes;
  if (usable) {
    // One byte more than allowed, so that a file grown since fstat is still found too large.
    text.resize(MaxDriverFileBytes + 1);
    std::size_t size = 0;
    while (size < text.size()) {
      ssize_t got = read(descriptor, text.data() + size, text.size() - size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) usable = false;
      if (got <= 0) break;
      size += static_cast<std::size_t>(got);
    }
    text.resize(size);
  }
  close(descriptor);
  if (!usable) return std::nullopt;
  return ParseDriverFile(text);
}
