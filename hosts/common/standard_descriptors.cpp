/*
 * Walks descriptors 0 to 2 upwards, filling each closed one with /dev/null and recording it.
 */
#include "hosts/common/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

std::optional<ClosedAtStart> OpenStandardDescriptors() {
  ClosedAtStart closed;
  bool* closed_flags[] = {&closed.input, &closed.output, &closed.errors};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    *closed_flags[fd] = true;
    // The lowest free descriptor is the one just found closed.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // Any other number means the gap was not filled; a stray descriptor is closed before giving
    // up.
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return std::nullopt;
    }
  }
  return closed;
}
