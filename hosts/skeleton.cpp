#include "hosts/skeleton.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/exit.h"

namespace {

// A key test without a key idles this long, well within the seam's bound.
constexpr int PollIdleMs = 10;

}  // namespace

// A host turns the screen into its output here, in place of handing it on: ScreenImage
// (hosts/common/screen_image.h) draws it as pixels, DacToRgb (platform/rgb.h) gives the DAC's
// colours for an output of its own.
void SkeletonHost::Show(const ShownScreen& screen) {
  PresentClock::TimePoint start = throttle_.Now();
  output_(screen);
  throttle_.ShownSince(start);
}

void SkeletonHost::Present(const ShownScreen& screen, KeySink& keys) {
  TakeInput(0, keys);
  Show(screen);
}

void SkeletonHost::Tick(const ShownScreen& screen, KeySink& keys) {
  if (!throttle_.DrawingDue()) return;
  TakeInput(0, keys);
  Show(screen);
}

void SkeletonHost::PollInput(const ShownScreen& screen, KeySink& keys) {
  if (throttle_.FrameDue()) Show(screen);
  if (keys.Empty()) TakeInput(PollIdleMs, keys);
}

bool SkeletonHost::WaitForKey(const ShownScreen&, KeySink& keys, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  if (timeout_ms < 0) {
    while (keys.Empty()) TakeInput(-1, keys);
    return true;
  }
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (Clock::time_point now = Clock::now(); keys.Empty() && now < end; now = Clock::now()) {
    TakeInput(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()),
              keys);
  }
  return !keys.Empty();
}

void SkeletonHost::Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) {
  using Clock = std::chrono::steady_clock;
  Show(screen);
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    TakeInput(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count()),
              keys);
  }
}

// A full key queue takes no more: the input waits where it is, and the wait only sleeps.
void SkeletonHost::TakeInput(int timeout_ms, KeySink& keys) {
  uint8_t bytes[64];
  std::size_t room = std::min(sizeof bytes, static_cast<std::size_t>(std::max(keys.Room(), 0)));
  pollfd input{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&input, room > 0 ? 1 : 0, timeout_ms);
  if (ready <= 0) return;
  ssize_t count = read(STDIN_FILENO, bytes, room);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) EndProgram(0);
  for (ssize_t i = 0; i < count; ++i) keys.Key(bytes[i]);
}
