// The one replay of a run's keys, and the host that starts a run at the picture they name.
//
// KeyReplay types given keys as the user typed them: the first once the title's draws are
// over, then one at a time, each when the program finds the key queue empty, so a key test
// sees one waiting key as it would on a real keyboard. The headless host types its script
// with it, ReplayingHost and the page the keys of a picture's link.
//
// ReplayingHost types given keys for the user before the user's own: a run starts at the
// picture they show, acted on at once, silent and without waits, as if typed ahead. Only the
// picture after the last given key sounds and waits. It wraps the real host, which keeps
// showing the screen now and then (or a screen kept from before, such as the picture a step
// through the pictures left) and takes in the user's keys; those wait until the given keys
// are read and then follow them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host.h"
#include "platform/key_stroke.h"

class KeyReplay {
 public:
  // The first key is there only after `title_draws` - 1 key tests have found none, as with
  // landscape-render's --title-draws (1: typed ahead).
  KeyReplay(std::vector<KeyStroke> keys, int title_draws);

  // Whether keys are left to type.
  bool KeysLeft() const { return next_ < keys_.size(); }
  // A key test that found the queue empty: counts one of the title's draws while they last,
  // then types the next key. False when no key is left to type: none comes any more.
  bool KeyTest(KeySink& keys);
  // A key wait: the title's draws are over; types the next key if `keys` is empty. False
  // when no key is left to type.
  bool KeyWait(KeySink& keys);
  // How many keys have been typed.
  std::size_t TypedCount() const { return next_; }
  // Types no more keys: the replay ends where it is.
  void Stop();

 private:
  std::vector<KeyStroke> keys_;
  std::size_t next_ = 0;
  int title_tests_left_ = 0;
};

// A copy of a shown screen, which stays valid when the run that showed it is over.
class KeptScreen {
 public:
  explicit KeptScreen(const ShownScreen& screen);
  KeptScreen(const KeptScreen&) = delete;
  KeptScreen& operator=(const KeptScreen&) = delete;

  const ShownScreen& Shown() const { return shown_; }

 private:
  std::vector<uint8_t> indices_;
  std::array<DacColor, NumDacEntries> dac_;
  TextScreen text_;
  ShownScreen shown_;
};

class ReplayingHost final : public Host {
 public:
  // Types `keys` after `title_draws`, as KeyReplay does, then lets the user type on `host`.
  // While it replays, the host shows `meanwhile` where one is given, else the screen as the
  // replay draws it.
  ReplayingHost(Host& host, std::vector<KeyStroke> keys, int title_draws,
                const KeptScreen* meanwhile = nullptr);

  // Whether given keys are still to be read.
  bool Replaying() const { return replay_.KeysLeft(); }

  void Present(const ShownScreen& screen, KeySink& keys) override;
  void Tick(const ShownScreen& screen, KeySink& keys) override;
  void PollInput(const ShownScreen& screen, KeySink& keys) override;
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override;
  void ToneOn(int tone_hz) override;
  void ToneOff() override;
  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override;

 private:
  // The user's keys taken in while given keys are still to be read, as many as the key
  // queue holds.
  class HeldKeys final : public KeySink {
   public:
    void Key(uint8_t code) override { Hold(KeyStroke::Character(code)); }
    void ScanKey(uint8_t scan_code) override { Hold(KeyStroke::Scan(scan_code)); }
    int Room() const override;
    bool Empty() const override { return keys.empty(); }

    std::deque<KeyStroke> keys;

   private:
    void Hold(const KeyStroke& key);
  };

  // While replaying: lets the host show the screen and take in the user's keys, held back.
  void LetHostRun(const ShownScreen& screen);
  // After the replay: the held keys go into the queue first, as many as it has room for.
  void ReleaseHeldKeys(KeySink& keys);

  Host& host_;
  KeyReplay replay_;
  HeldKeys held_;
  const KeptScreen* meanwhile_;
};
