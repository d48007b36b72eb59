// The headless host: keeps everything in memory. Keys come from a script, typed by a
// KeyReplay, or from standard input, one byte a key code, taken no faster than the key queue
// has room for them; when input ends and a key is needed, the program ends with exit code 0,
// also from a slideshow's key wait with a time-out. Tones are recorded and waits are not
// slept. A key wait with a time-out waits for standard input that long; with a script it
// keeps no time and times out at once, also after the script's end (the user is then idle,
// and a slideshow goes on).
#pragma once

#include <functional>
#include <vector>

#include "hosts/replaying.h"
#include "platform/host.h"
#include "platform/key_stroke.h"

class HeadlessHost : public Host {
 public:
  // Keys from a script. The script's first key is there only after `title_draws` - 1 key
  // tests have found none, as if typed while the title waited (1: typed ahead).
  explicit HeadlessHost(std::vector<KeyStroke> keys, int title_draws = 1);
  // Keys read from standard input (file descriptor 0) as they arrive.
  static HeadlessHost FromStandardInput();

  // Prints the end line (platform/run_record.h) when the host goes, as the display hosts do:
  // landscape's headless runs name their last picture; landscape-render's print their files.
  void EndWithEndLine() { end_line_ = true; }
  ~HeadlessHost() override;
  HeadlessHost(HeadlessHost&&) = default;
  HeadlessHost& operator=(HeadlessHost&&) = default;

  // Called each time the screen is presented, i.e. before every key read.
  void OnPresent(std::function<void()> callback) { on_present_ = std::move(callback); }
  // How many tones have sounded, and the last one's frequency (a long run keeps no list).
  long ToneCount() const { return tone_count_; }
  int LastToneHz() const { return last_tone_hz_; }
  // The milliseconds waited in all.
  long WaitedMs() const { return waited_ms_; }
  bool ToneSounding() const { return tone_sounding_; }

  void Present(const ShownScreen& screen, KeySink& keys) override;
  void Tick(const ShownScreen&, KeySink&) override {}
  // With keys from standard input, waits up to 10 ms for them; with a script, never.
  void PollInput(const ShownScreen& screen, KeySink& keys) override;
  bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) override;
  void ToneOn(int tone_hz) override;
  void ToneOff() override;
  void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) override;

 private:
  HeadlessHost() = default;
  // Waits up to `timeout_ms` for standard input (WaitWithoutLimit: until it comes).
  bool ReadStandardInput(int timeout_ms, KeySink& keys);

  bool from_standard_input_ = false;
  bool end_line_ = false;
  bool input_ended_ = false;
  KeyReplay script_{{}, 1};
  std::function<void()> on_present_;
  long tone_count_ = 0;
  int last_tone_hz_ = 0;
  long waited_ms_ = 0;
  bool tone_sounding_ = false;
};
