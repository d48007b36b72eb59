// The screensaver host (Xlib): draws the pictures into a window it did not make, the root
// window or one that a screensaver gives, at 4:3 with black bars, and follows its size.
//
// Limits: no title screen is shown (the window stays black until the first picture), no
// key is read (the screensaver ends the program) and the tone is silent. SIGINT, SIGTERM,
// SIGHUP, SIGQUIT and SIGPIPE end the program at once with 128 + their number; the
// window's destruction ends it with exit code 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "hosts/window_layout.h"
#include "platform/host.h"

// Opens the display of DISPLAY and takes window `window_id`, or the root window without
// one; nullptr after a one-line error on standard error when it cannot.
std::unique_ptr<Host> OpenScreensaverHost(std::optional<uint32_t> window_id,
                                          PictureScaling scaling);
