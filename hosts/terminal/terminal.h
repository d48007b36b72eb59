// The terminal host: the text screen and the pictures drawn with ANSI codes on the
// terminal of standard output, keys read from standard input in raw mode, the tone as the
// terminal bell. At start it asks the terminal what it can do (one round trip, at most
// 0.3 s) unless LANDSCAPE_COLOURS decides the colours. The terminal, its palette included,
// is restored on every way out: the end of the program,
// Ctrl+C (exit code 130), SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2 and
// SIGALRM (128 + the signal's number), and an exception that nothing catches; also while
// the program is stopped (SIGTSTP), and redrawn whole when it is continued. The last
// picture stays on the terminal (drawn in fixed colours before a palette loaded with its
// colours is put back), the prompt below it, and a line on standard error names the
// landscape-render command that makes it again.
//
// Limits: a terminal that takes no output for 0.4 s on the way out gets no more of it (its
// modes are restored all the same). Signals ignored at start-up stay ignored. An image is
// at most 4096 x 4096 pixels (the picture filled at 4:3: 4096 x 3072), and the picture's
// space at most 1024 x 512 cells, whatever the terminal says of its size.
//
// Its parts, in reading order: the loop (terminal.cpp: taking over the terminal, showing,
// reading keys, the way out), then in detail/:
//   terminal_probe    the questions asked at start and what their answers say it can do
//   terminal_size     the size in cells and pixels from the kernel
//   terminal_modes    the line modes, raw while the program runs
//   terminal_keys     the bytes of key presses (and of answers) into key strokes
//   terminal_screen   the text screen and the half-block picture as escape sequences
//   terminal_palette  the terminal's own palette loaded as the screen's DAC
//   terminal_dither   the fixed colours of the terminal's palette, and the dither to them
//   cielab            colour differences as they look, for the colour choices
//   terminal_images   whether a picture goes out as an image, and where it goes, as an
//                     image or in cells: 4:3 on screen in the middle of its space
//   scaled_image      the screen as an image shows it, scaled as the window's full screen
//   sixel             sixel images
//   kitty_image       kitty graphics images
//   terminal_writes   writing all of it, or bounded on the way out
//   terminal_restore  the emergency restore from a signal handler
#pragma once

#include <memory>

#include "hosts/common/pacing.h"
#include "platform/host.h"

// Takes over the terminal; nullptr after a one-line error on standard error when standard
// input and output are not both a terminal, TERM is dumb, or LANDSCAPE_COLOURS names no
// colours. The clock paces the showing while the program draws.
std::unique_ptr<Host> OpenTerminalHost(PresentClock& clock = SteadyClock());
