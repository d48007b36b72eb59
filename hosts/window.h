// The window host (SDL2): one resizable window that shows the text screen or the picture,
// keys from the keyboard, the tone through the sound device.
//
// Limits: the window is presented while the program waits and, while it draws, at most
// about 60 times a second; keys typed meanwhile are queued at those moments. A key test
// that finds no key sleeps until an event comes, for 10 ms at most; a signal ends the sleep.
// Without a sound device the tone is silent. SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGALRM
// close the window and end the program with 128 + their number, within a second also when the
// display stopped answering; signals ignored at start-up stay ignored.
#pragma once

#include <memory>

#include "hosts/pacing.h"
#include "hosts/window_layout.h"
#include "platform/host.h"

struct WindowSettings {
  bool full_screen = false;  // start in full screen
  PictureScaling scaling = PictureScaling::Default;
};

// Opens the window; nullptr after a one-line error on standard error when it cannot. The
// clock paces the showing while the program draws.
std::unique_ptr<Host> OpenWindowHost(const WindowSettings& settings,
                                     PresentClock& clock = SteadyClock());
