// The one seam to the outside world: a host shows the text screen or the picture, takes in
// keys, sounds the tone and waits. Exactly one host is active in a run.
#pragma once

class Host {
 public:
  virtual ~Host() = default;

  // Shows the text screen or the picture as they are now; called before the program waits
  // for a key.
  virtual void Present() = 0;
  // Called often while the program draws: may show the screen (at most about 60 times a
  // second) and take in input; never blocks and never slows the drawing noticeably.
  virtual void Tick() = 0;
  // Moves the input that has arrived into the key queue. When none has, may wait for input
  // a short while (at most about 20 ms, ending as soon as some arrives), so that a loop of
  // key tests sleeps instead of spinning.
  virtual void PollInput() = 0;
  // Blocks until the key queue holds a key; ends the program when no key can come any more.
  virtual void WaitForKey() = 0;
  // Starts and stops a tone of that frequency.
  virtual void ToneOn(int tone_hz) = 0;
  virtual void ToneOff() = 0;
  // Lets wait_ms milliseconds pass with the screen shown.
  virtual void Wait(int wait_ms) = 0;
};

// The active host; the platform calls it. Set once at start-up (tests may set their own).
void SetHost(Host* host);
Host& ActiveHost();
