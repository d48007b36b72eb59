/*
 * Draws a one-line status on standard error and wipes it again. Update computes speed and time
 * left from the start of the object and draws only when Due allows; Erase clears visible_, which
 * lets the next Update redraw without waiting for the interval.
 */
#include "tools/landscape_render/progress_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

constexpr auto ProgressDelay = std::chrono::seconds(1);
constexpr auto RedrawInterval = std::chrono::milliseconds(ProgressLine::RedrawIntervalMs);

bool SameTerminal(int a, int b) {
  struct stat first {
  }, second{};
  // Pipes and files fail isatty, so only terminals are compared.
  return isatty(a) == 1 && isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

ProgressLine::ProgressLine(uint64_t total)
    : total_(total),
      shown_(isatty(STDERR_FILENO) == 1),
      shares_terminal_(SameTerminal(STDOUT_FILENO, STDERR_FILENO)) {}

bool ProgressLine::Due() const {
  Clock::time_point now = Clock::now();
  return now - start_ >= ProgressDelay && (!visible_ || now - last_ >= RedrawInterval);
}

void ProgressLine::Update(uint64_t done) {
  if (!shown_ || !Due()) return;
  Clock::time_point now = Clock::now();
  last_ = now;
  double seconds = std::chrono::duration<double>(now - start_).count();
  double rate = static_cast<double>(done) / seconds;
  // With 50 of 1000 done in 5 seconds the rate is 10, so 95 seconds remain, shown as 1:35; the
  // test avoids dividing by a rate of 0.
  long left = rate > 0 ? static_cast<long>(static_cast<double>(total_ - done) / rate) : 0;
  std::fprintf(stderr, "\r%llu/%llu pictures, %.1f per second, %ld:%02ld left\033[K",
               static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
               left / 60, left % 60);
  std::fflush(stderr);
  visible_ = true;
}

void ProgressLine::EraseForListing() {
  if (shares_terminal_) Erase();
}

void ProgressLine::Erase() {
  if (!visible_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  visible_ = false;
}
