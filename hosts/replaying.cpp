/*
 * Feeds a fixed list of key codes to the program ahead of the wrapped host's keys. While codes
 * remain, showing, polling and waiting only give the wrapped host a Tick, with `held_` as its key
 * sink. Afterwards each of those calls first empties `held_` into the caller's sink and then
 * forwards, which keeps the user's keys in order.
 */
#include "hosts/replaying.h"

namespace {

// As many keys as the key queue holds.
constexpr int MaxHeldKeys = 15;

}  // namespace

void ReplayingHost::HeldKeys::Key(uint8_t code) {
  // A key that finds no room is dropped.
  if (Room() > 0) keys_.push_back(Held{false, code});
}

void ReplayingHost::HeldKeys::ScanKey(uint8_t scan_code) {
  if (Room() > 0) keys_.push_back(Held{true, scan_code});
}

int ReplayingHost::HeldKeys::Room() const {
  return MaxHeldKeys - static_cast<int>(keys_.size());
}

void ReplayingHost::HeldKeys::MoveInto(KeySink& keys) {
  // Keys that do not fit stay held, in order, for the next call.
  while (!keys_.empty() && keys.Room() > 0) {
    Held key = keys_.front();
    keys_.pop_front();
    if (key.scan) {
      keys.ScanKey(key.code);
    } else {
      keys.Key(key.code);
    }
  }
}

ReplayingHost::ReplayingHost(Host& host, std::vector<uint8_t> codes, int title_draws)
    : host_(host),
      codes_(std::move(codes)),
      empty_polls_left_(title_draws > 1 ? title_draws - 1 : 0) {
  if (codes_.empty()) empty_polls_left_ = 0;
}

void ReplayingHost::TypeNextKey(KeySink& keys) {
  uint8_t code = codes_[next_code_++];
  // The codes 0, 59, 13 give ScanKey(59) and then Key(13); a 0 at the very end is an ordinary key.
  if (code == 0 && next_code_ < codes_.size()) {
    keys.ScanKey(codes_[next_code_++]);
  } else {
    keys.Key(code);
  }
}

void ReplayingHost::LetHostRun(const ShownScreen& screen) {
  host_.Tick(screen, held_);
}

void ReplayingHost::Present(const ShownScreen& screen, KeySink& keys) {
  if (Replaying()) {
    LetHostRun(screen);
    return;
  }
  held_.MoveInto(keys);
  host_.Present(screen, keys);
}

void ReplayingHost::Tick(const ShownScreen& screen, KeySink& keys) {
  if (Replaying()) {
    LetHostRun(screen);
    return;
  }
  held_.MoveInto(keys);
  host_.Tick(screen, keys);
}

void ReplayingHost::PollInput(const ShownScreen& screen, KeySink& keys) {
  if (!Replaying()) {
    held_.MoveInto(keys);
    host_.PollInput(screen, keys);
    return;
  }
  // The next code is typed only once the one before has been taken.
  if (!keys.Empty()) return;
  LetHostRun(screen);
  if (empty_polls_left_ > 0) {
    --empty_polls_left_;
    return;
  }
  TypeNextKey(keys);
}

// A given key never waits for the time-out.
bool ReplayingHost::WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) {
  // A wait needs its key now, so it cancels any empty polls still due.
  empty_polls_left_ = 0;
  if (!Replaying()) {
    held_.MoveInto(keys);
    // A held key answers the wait without asking the host.
    return !keys.Empty() || host_.WaitForKey(screen, keys, timeout_ms);
  }
  LetHostRun(screen);
  if (keys.Empty()) TypeNextKey(keys);
  return true;
}

void ReplayingHost::ToneOn(int tone_hz) {
  if (!Replaying()) host_.ToneOn(tone_hz);
}

void ReplayingHost::ToneOff() {
  // Unlike ToneOn, this reaches the host even while codes remain.
  host_.ToneOff();
}

void ReplayingHost::Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) {
  if (Replaying()) {
    LetHostRun(screen);
    return;
  }
  held_.MoveInto(keys);
  host_.Wait(wait_ms, screen, keys);
}
