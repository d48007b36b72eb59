// The window host (SDL2): one resizable window that shows the text screen or the picture,
// keys from the keyboard, the tone through the sound device.
//
// Limits: the window is presented while the program waits and, while it draws, at most
// about 60 times a second; keys typed meanwhile are queued at those moments. A key test
// that finds no key sleeps until an event comes, for 10 ms at most; a signal ends the sleep.
// Without a sound device the tone is silent. SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGALRM
// close the window and end the program with 128 + their number, within a second also when the
// display stopped answering; signals ignored at start-up stay ignored.
//
// Its parts, in reading order: the loop (window.cpp: the window, its events, showing, the
// way out), then in detail/:
//   window_drivers   which of SDL's video and sound drivers reach a device
//   window_surface   the image scaled into the window's surface, only what changed
//   window_title     the title naming the picture, or for a while a note
//   window_audio     the tone through the sound device
//   window_waker     a signal's wake-up as an SDL event
//   screenshot       Ctrl+S: the picture as landscape-render's PNG file
//   x11_full_screen  full screen without a window manager
//   x11_errors       X11's errors for SDL's requests
//   xkb_guards       SDL's Wayland keyboard kept from crashing on a keymap not there yet
// and the screensaver (screensaver.cpp, Xlib alone), declared below. What it shares with the
// page (the screen as pixels, the layout, the font, SDL's key codes) is in hosts/common/.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/common/pacing.h"
#include "hosts/common/window_layout.h"
#include "platform/host.h"

struct WindowSettings {
  bool full_screen = false;  // start in full screen
  PictureScaling scaling = PictureScaling::Default;
};

// Opens the window; nullptr after a one-line error on standard error when it cannot. The
// clock paces the showing while the program draws.
std::unique_ptr<Host> OpenWindowHost(const WindowSettings& settings,
                                     PresentClock& clock = SteadyClock());
// As OpenWindowHost, but why the window cannot open is put into `reason`, not printed.
std::unique_ptr<Host> TryOpenWindowHost(const WindowSettings& settings, std::string& reason,
                                        PresentClock& clock = SteadyClock());

// The screensaver host (Xlib): draws the pictures into a window it did not make, the root
// window or one that a screensaver gives, at 4:3 with black bars, and follows its size.
//
// Limits: no title screen is shown (the window stays black until the first picture), no
// key is read (the screensaver ends the program) and the tone is silent. SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and SIGPIPE end the program at once with 128 + their number; the
// window's destruction ends it with exit code 0.
//
// Opens the display of DISPLAY and takes window `window_id`, or the root window without
// one; nullptr after a one-line error on standard error when it cannot. The clock paces the
// showing while the program draws.
std::unique_ptr<Host> OpenScreensaverHost(std::optional<uint32_t> window_id, PictureScaling scaling,
                                          PresentClock& clock = SteadyClock());
