// The one seam between the program and the outside world. A host shows what it is handed
// (the text screen, or the picture through the DAC), puts the keys it takes in into the key
// sink it is handed, sounds the tone and lets time pass. Exactly one host is active in a
// run; the platform calls it, never the stages.
//
// Calls that wait do so by blocking: ReadKey's WaitForKey, the tone's Wait and, briefly,
// the key test's PollInput. A host whose platform cannot block (a browser page) suspends
// the program's stack there instead, so the program reads top to bottom either way.
//
// Any call but ToneOn and ToneOff may end the program (EndProgram, which does not return):
// when the user closes the window, a signal arrives, the terminal is gone or no key can
// come any more.
#pragma once

#include <array>
#include <cstdint>

#include "platform/key_stroke.h"
#include "platform/screen.h"

// What the host shows: the picture through the DAC once graphics have started, the text
// screen before. The pointers stay valid for the whole run.
struct ShownScreen {
  bool picture;            // true: `indices` through `dac`; false: `text`
  const uint8_t* indices;  // ScreenWidth * ScreenHeight palette indices, row by row
  const std::array<DacColor, NumDacEntries>* dac;
  const TextScreen* text;
};

// Where the host puts the keys it takes in (the key queue). Keys beyond its room are
// dropped.
class KeySink {
 public:
  // A key with a character.
  virtual void Key(uint8_t code) = 0;
  // A key without a character (read as 0, then its scan code).
  virtual void ScanKey(uint8_t scan_code) = 0;
  // Either of the above, as the key is.
  void Take(const KeyStroke& key) {
    if (key.has_scan_code) {
      ScanKey(key.code);
    } else {
      Key(key.code);
    }
  }
  // How many more keys it takes before it drops them.
  virtual int Room() const = 0;
  // Whether no key is waiting to be read.
  virtual bool Empty() const = 0;

 protected:
  ~KeySink() = default;
};

class Host {
 public:
  virtual ~Host() = default;

  // Shows `screen` as it is now and may take in input; called before the program waits for
  // a key. Blocks only as long as showing takes.
  virtual void Present(const ShownScreen& screen, KeySink& keys) = 0;
  // Called often while the program draws: may show the screen (at most about 60 times a
  // second) and take in input. Does not wait for input, and never slows the drawing
  // noticeably.
  virtual void Tick(const ShownScreen& screen, KeySink& keys) = 0;
  // A key test: may show the screen (at most about 60 times a second) and takes in the
  // input that has arrived. When `keys` is still empty, may wait for input a short while
  // (at most about 20 ms, ending as soon as some arrives), so that a loop of key tests (the
  // title) sleeps instead of spinning. Ends the program when no key can come any more.
  virtual void PollInput(const ShownScreen& screen, KeySink& keys) = 0;
  // Blocks, showing the screen, until `keys` holds a key (true), or with a `timeout_ms` of
  // 0 or more until that long has passed without one (false; a host that keeps no time
  // returns false at once when it has no key). Ends the program when no key can come any
  // more, with a time-out too.
  virtual bool WaitForKey(const ShownScreen& screen, KeySink& keys, int timeout_ms) = 0;
  // Starts and stops a tone of that frequency; never block.
  virtual void ToneOn(int tone_hz) = 0;
  virtual void ToneOff() = 0;
  // Blocks for wait_ms milliseconds with the screen shown, taking in input meanwhile (a
  // host that keeps no time, such as the headless one, returns at once).
  virtual void Wait(int wait_ms, const ShownScreen& screen, KeySink& keys) = 0;
};

// The `timeout_ms` of a key wait without a time limit.
constexpr int WaitWithoutLimit = -1;

// The platform's side of the seam: the screen as it is now, and the key queue.
ShownScreen ScreenToShow();
KeySink& KeyQueue();

// The machine's active host; the platform calls it. Set once at start-up (tests may set
// their own).
void SetHost(Host* host);
Host& ActiveHost();
