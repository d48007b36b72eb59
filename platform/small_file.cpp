#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::optional<std::string> ReadSmallFile(const std::string& file_name, std::size_t max_bytes) {
  // Opened first and checked on the open descriptor, so that what is checked is what is
  // read. O_NONBLOCK keeps a FIFO put in its place from blocking the open; it changes
  // nothing for the regular file that is read.
  int descriptor = open(file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  std::string text;
  bool usable = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::size_t>(status.st_size) <= max_bytes;
  if (usable) {
    // One byte more than allowed, so that a file grown since fstat is still found too large.
    text.resize(max_bytes + 1);
    std::size_t size = 0;
    while (size < text.size()) {
      ssize_t got = read(descriptor, text.data() + size, text.size() - size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) usable = false;
      if (got <= 0) break;
      size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    usable = usable && size <= max_bytes;
  }
  close(descriptor);
  if (!usable) return std::nullopt;
  return text;
}
