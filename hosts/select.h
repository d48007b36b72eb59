// Chooses the host of a run: LANDSCAPE_DISPLAY (window, terminal or headless) when set;
// otherwise the window when a display is available, else the terminal when standard input
// and output are terminals.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "hosts/window/window.h"
#include "platform/host.h"

// The chosen host, or nullptr after a one-line error on standard error; a window opens
// with `window`.
std::unique_ptr<Host> ChooseHost(const WindowSettings& window = {});
// The screensaver in window `window_id`, or the root window without one.
std::unique_ptr<Host> ChooseScreensaverHost(std::optional<uint32_t> window_id,
                                            PictureScaling scaling);
