/*
 * Feeds a list of given keys to the program and wraps a real host while they last. Until the last
 * one is typed, screen and wait calls only let the wrapped host tick, with the user's keys
 * collected in a queue of their own. From then on calls pass straight through, after the collected
 * keys have moved into the program's queue in the order typed.
 */
#include "hosts/replaying.h"

#include <utility>

namespace {

// As many keys as the key queue holds.
constexpr int MaxHeldKeys = 15;

}  // namespace

KeyReplay::KeyReplay(std::vector<KeyStroke> keys, int title_draws)
    : keys_(std::move(keys)), title_tests_left_(title_draws > 1 ? title_draws - 1 : 0) {}

bool KeyReplay::KeyTest(KeySink& keys) {
  // With `title_draws` 3, two tests return true without typing anything and the third types the
  // first key.
  if (title_tests_left_ > 0) {
    --title_tests_left_;
    return true;
  }
  if (!KeysLeft()) return false;
  keys.Take(keys_[next_++]);
  return true;
}

bool KeyReplay::KeyWait(KeySink& keys) {
  title_tests_left_ = 0;
  if (!KeysLeft()) return false;
  if (keys.Empty()) keys.Take(keys_[next_++]);
  return true;
}

void KeyReplay::Stop() {
  // Cutting the list at `next_` makes KeysLeft false while TypedCount stays right.
  keys_.resize(next_);
  title_tests_left_ = 0;
}

int ReplayingHost::HeldKeys::Room() const {
  return MaxHeldKeys - static_cast<int>(keys.size());
}

void ReplayingHost::HeldKeys::Hold(const KeyStroke& key) {
  // When full, further keys are dropped.
  if (Room() > 0) keys.push_back(key);
}

// `shown_` points into the other members, so it must be declared after them, and a copied object
// would point into its source.
KeptScreen::KeptScreen(const ShownScreen& screen)
    : indices_(screen.indices, screen.indices + ScreenWidth * ScreenHeight),
      dac_(*screen.dac),
      text_(*screen.text),
      shown_{screen.picture, indices_.data(), &dac_, &text_} {}

ReplayingHost::ReplayingHost(Host& host, std::vector<KeyStroke> keys, int title_draws,
                             const KeptScreen* meanwhile)
    : host_(host), replay_(std::move(keys), title_draws), meanwhile_(meanwhile) {}

void ReplayingHost::LetHostRun(const ShownScreen& screen) {
  host_.Tick(meanwhile_ != nullptr ? meanwhile_->Shown() : screen, held_);
}

void ReplayingHost::ReleaseHeldKeys(KeySink& keys) {
  while (!held_.keys.empty() && keys.Room() > 0) {
    keys.Take(held_.keys.front());
    held_.keys.pop_front();
  }
}

void ReplayingHost::Present(const ShownScreen& screen, KeySink& keys) {
  if (Replaying()) {
    LetHostRun(screen);
    return;
  }
  ReleaseHeldKeys(keys);
  host_.Present(screen, keys);
}

void ReplayingHost::Tick(const ShownScreen& screen, KeySink& keys) {
  if (Replaying()) {
    LetHostRun(screen);
    return;
  }
  ReleaseHeldKeys(keys);
  host_.Tick(screen, keys);
}

void ReplayingHost::PollInput(const ShownScreen& screen, KeySink& keys) {
  if (!Replaying()) {
    ReleaseHeldKeys(keys);
    host_.PollInput(screen, keys);
    return;
  }
  if (!keys.Empty()) return;
  LetHostRun(screen);
  replay_.KeyTest(keys);
}

// A given key never waits for the time-out.
bool ReplayingHost::WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) {
  if (!Replaying()) {
    ReleaseHeldKeys(keys);
    // A released key answers the wait at once, without asking the host.
    return !keys.Empty() || host_.WaitForKey(screen, keys, timeout_ms);
  }
  LetHostRun(screen);
  replay_.KeyWait(keys);
  // Always true: keys were left on entry, so either the queue already held one or KeyWait has just
  // typed one.
  return true;
}

void ReplayingHost::ToneOn(int tone_hz) {
  if (!Replaying()) host_.ToneOn(tone_hz);
}

void ReplayingHost::ToneOff() {
  // Passed on during the replay too, unlike ToneOn, so a tone already sounding can still be
  // stopped.
  host_.ToneOff();
}

void ReplayingHost::Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) {
  if (Replaying()) {
    LetHostRun(screen);
    return;
  }
  ReleaseHeldKeys(keys);
  host_.Wait(wait_ms, screen, keys);
}
