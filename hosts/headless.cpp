#include "hosts/headless.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/exit.h"
#include "platform/run_record.h"

namespace {

// How long a key test waits for standard input before it gives up.
constexpr int IdleWaitMs = 10;

}  // namespace

HeadlessHost::HeadlessHost(std::vector<KeyStroke> keys, int title_draws)
    : script_(std::move(keys), title_draws) {}

HeadlessHost::~HeadlessHost() {
  if (end_line_) PrintEndLine();
}

HeadlessHost HeadlessHost::FromStandardInput() {
  HeadlessHost host;
  host.from_standard_input_ = true;
  return host;
}

void HeadlessHost::Present(const ShownScreen&, KeySink&) {
  if (on_present_) on_present_();
}

void HeadlessHost::PollInput(const ShownScreen&, KeySink& keys) {
  if (!keys.Empty()) return;
  if (from_standard_input_) {
    ReadStandardInput(IdleWaitMs, keys);
  } else if (!script_.KeyTest(keys)) {
    input_ended_ = true;
  }
  // A key test that can never become true again would spin for ever: end as a key read does.
  if (input_ended_ && keys.Empty()) EndProgram(0);
}

bool HeadlessHost::WaitForKey(const ShownScreen&, KeySink& keys, int timeout_ms) {
  if (from_standard_input_) {
    ReadStandardInput(timeout_ms, keys);
  } else if (!script_.KeyWait(keys)) {
    input_ended_ = true;
  }
  if (!keys.Empty()) return true;
  // Standard input ends for good, a slideshow's wait too; after a script the user is idle,
  // and a slideshow goes on.
  if (input_ended_ && (from_standard_input_ || timeout_ms < 0)) EndProgram(0);
  return false;
}

// Reads what standard input holds, no more than the key queue takes (the rest waits in the
// input); returns whether any key arrived. Standard input may be non-blocking (a parent's
// pipe shared with us): no byte yet is then waited for with poll, never taken as its end.
bool HeadlessHost::ReadStandardInput(int timeout_ms, KeySink& keys) {
  if (input_ended_) return false;
  uint8_t bytes[256];
  std::size_t room = std::min(sizeof bytes, static_cast<std::size_t>(keys.Room()));
  if (room == 0) return false;
  ssize_t count;
  for (;;) {
    pollfd descriptor{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&descriptor, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return false;
    count = read(STDIN_FILENO, bytes, room);
    if (count >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
    if (timeout_ms >= 0 && errno != EINTR) return false;
  }
  if (count <= 0) {
    input_ended_ = true;
    return false;
  }
  for (ssize_t i = 0; i < count; ++i) keys.Key(bytes[i]);
  return true;
}

void HeadlessHost::ToneOn(int tone_hz) {
  ++tone_count_;
  last_tone_hz_ = tone_hz;
  tone_sounding_ = true;
}

void HeadlessHost::ToneOff() {
  tone_sounding_ = false;
}

void HeadlessHost::Wait(int wait_ms, const ShownScreen&, KeySink&) {
  waited_ms_ += wait_ms;
}
