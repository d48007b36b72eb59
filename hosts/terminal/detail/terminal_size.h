// The terminal's size as the kernel has it from the terminal of standard output: in cells,
// and one cell's in pixels.
#pragma once

#include <optional>

#include "hosts/terminal/detail/terminal_probe.h"
#include "hosts/terminal/detail/terminal_screen.h"

// The size in cells; 80 x 24 when the kernel knows none.
TerminalSize QuerySize();

// One cell's size in pixels; none when the kernel does not have it.
std::optional<ProbeAnswers::Pixels> KernelCellPixels();
