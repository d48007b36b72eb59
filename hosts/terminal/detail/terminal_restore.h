// The terminal's emergency restore: puts the terminal's colours, cursor, palette and modes
// back when no host can, from a signal handler or after an exception that nothing catches.
// Its state is global for those ways out; one terminal host at a time.
#pragma once

#include <string_view>

#include "hosts/terminal/detail/terminal_screen.h"

// Opens the terminal again without blocking, for the way out (its own file description, so
// the flag touches no other program); the way out writes to standard output when that fails.
void OpenRestoreOutput();
void CloseRestoreOutput();

// Makes an exception that nothing catches restore the terminal before the program ends;
// until the release, which puts the previous terminate handler back.
void GuardTermination();
void ReleaseTermination();

// What puts back every entry a canvas of `depth` may set: entries 16-255 of a palette, or
// the Linux console's 16.
void PreparePaletteRestore(ColourDepth depth);
// Whether the terminal's palette holds the picture's colours, for the ways out that cannot
// ask the canvas.
void NotePaletteLoaded();
void NotePaletteRestored();

// Writes the way out's bytes, giving up on a terminal that takes no byte for 0.4 s, so a
// terminal that stopped reading cannot hold the program.
void WriteBeforeLeaving(std::string_view bytes);

// From a signal handler, when the host is stuck: what can be restored without blocking.
void RestoreInEmergency();
