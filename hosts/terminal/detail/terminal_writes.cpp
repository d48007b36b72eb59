/*
 * Both loops drop the bytes written from the front of the view and go on with the rest, so a
 * partial write is carried on.
 */
#include "hosts/terminal/detail/terminal_writes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/signals.h"

bool WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    if (EndingSignal() != 0) return false;
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      NoteProgress();
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Polling the wake descriptor too lets a signal end this wait, which has no time limit; the
      // loop then tests EndingSignal again.
      pollfd descriptors[2] = {{STDOUT_FILENO, POLLOUT, 0}, {WakeDescriptor(), POLLIN, 0}};
      if (poll(descriptors, 2, -1) > 0 && (descriptors[1].revents & POLLIN) != 0) {
        DrainWakeUp();
      }
    } else if (written < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

void WriteBounded(int fd, std::string_view bytes, int stall_ms) {
  while (!bytes.empty()) {
    pollfd descriptor{fd, POLLOUT, 0};
    // The limit starts anew at each pass: with 400 ms, a terminal that takes some bytes every 300
    // ms is not given up.
    int ready = poll(&descriptor, 1, stall_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (descriptor.revents & POLLOUT) == 0) return;
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      NoteProgress();
    } else if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return;
    }
  }
}
