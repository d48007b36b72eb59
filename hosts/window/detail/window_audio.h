// The window host's tone: a square wave played through SDL's sound device, silent when there
// is none.
#pragma once

#include <SDL.h>

#include "hosts/common/square_wave.h"

class WindowAudio {
 public:
  // Opens the sound device; without one the tone is silent, and the sound libraries'
  // complaints about the missing device are kept from standard error.
  WindowAudio();
  ~WindowAudio();
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  // The tone's frequency; 0 for silence.
  void SetTone(int tone_hz) { wave_.SetTone(tone_hz); }

 private:
  void OpenDevice();

  SDL_AudioDeviceID device_ = 0;
  SquareWave wave_;
};
