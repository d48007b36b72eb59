// Chooses the host of a run: LANDSCAPE_DISPLAY (window, terminal or headless) when set;
// otherwise the window when a display is available, else the terminal when standard input
// and output are terminals.
#pragma once

#include <memory>

#include "platform/host.h"

// The chosen host, or nullptr after a one-line error on standard error.
std::unique_ptr<Host> ChooseHost();
