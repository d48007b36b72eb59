// A host that types given keys for the user before the user's own: a run starts at the
// picture they show, acted on at once, silent and without waits, as if typed ahead. Only
// the picture after the last given key sounds and waits. It wraps the real host, which
// keeps showing the screen now and then and takes in the user's keys; those wait until
// the given keys are read and then follow them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host.h"

class ReplayingHost final : public Host {
 public:
  // The first of `codes` is there only after `title_draws` - 1 key tests have found none,
  // as with landscape-render's --title-draws. A 0 followed by a code is one key without a
  // character.
  ReplayingHost(Host& host, std::vector<uint8_t> codes, int title_draws);

  // Whether given keys are still to be read.
  bool Replaying() const { return next_code_ < codes_.size(); }

  void Present(const ShownScreen& screen, KeySink& keys) override;
  void Tick(const ShownScreen& screen, KeySink& keys) override;
  void PollInput(const ShownScreen& screen, KeySink& keys) override;
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override;
  void ToneOn(int tone_hz) override;
  void ToneOff() override;
  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override;

 private:
  // The user's keys taken in while given keys are still to be read.
  class HeldKeys final : public KeySink {
   public:
    void Key(uint8_t code) override;
    void ScanKey(uint8_t scan_code) override;
    int Room() const override;
    bool Empty() const override { return keys_.empty(); }
    // Moves the held keys into `keys`, as many as it has room for.
    void MoveInto(KeySink& keys);

   private:
    struct Held {
      bool scan;
      uint8_t code;
    };
    std::deque<Held> keys_;
  };

  // Hands over the next given key, so a key test sees one waiting key as it would on a real
  // keyboard.
  void TypeNextKey(KeySink& keys);
  // While replaying: lets the host show the screen and take in the user's keys, held back.
  void LetHostRun(const ShownScreen& screen);

  Host& host_;
  std::vector<uint8_t> codes_;
  std::size_t next_code_ = 0;
  int empty_polls_left_ = 0;
  HeldKeys held_;
};
