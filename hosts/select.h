// Chooses the host of a run: the display asked for (window, terminal or headless: --display,
// else LANDSCAPE_DISPLAY) when there is one; otherwise the window when a display is
// announced, or the terminal when standard input and output are terminals and the window
// cannot open (or none is announced).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "hosts/window/window.h"
#include "platform/host.h"

// The chosen host, or nullptr after a one-line error on standard error; a window opens
// with `window`. `display` names the display asked for on the command line, if any.
std::unique_ptr<Host> ChooseHost(const WindowSettings& window = {}, std::string_view display = {});
// The screensaver in window `window_id`, or the root window without one.
std::unique_ptr<Host> ChooseScreensaverHost(std::optional<uint32_t> window_id,
                                            PictureScaling scaling);
