// The program shell: start-up, the title screen and the main cycle.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

// Fixes the seed (as UseFixedSeed) from the environment variable LANDSCAPE_SEED when it is
// set and not empty. A value that is no seed is a one-line error on standard error: returns
// false and fixes nothing.
bool UseSeedFromEnvironment();
// Start-up and the main cycle until the program ends, on the machine bound to this thread
// (a new Machine for each run, bound by a MachineScope, its host set); returns the exit code.
int RunProgram();
// Seeds the random source, shows the title and starts graphics.
void StartUp();
// Registers the driver and starts graphics from the driver file in the current directory.
void StartGraphics();
// Draws pictures and obeys keys until Esc, which ends the program with exit code 0.
[[noreturn]] void RunMainCycle();
// One picture, drawn while its colours are black: the stages in order, then the beep.
// Returns the colour of its sun or moon (black: none), for GeneratePalette.
DacColor DrawPicture();
// The sky, then by chance the sun or moon and the clouds over it; returns the sun's or
// moon's colour (black: none).
DacColor DrawSkyStages();

void ShowTitle();
// Writes text centred on a row of the text screen, without a line end.
void WriteCentered(std::string_view text, int row);

void ClearScreen();
void BlankScenePalette();
// The detect callback of the driver: always mode 2, 640 x 480 with 256 colours.
int16_t DetectSvgaMode();

// The title lines.
constexpr std::string_view TitleName = "RANDOM LANDSCAPE GENERATOR";
constexpr std::string_view TitleMotto =
    "- a sophisticated psych-o-matic random landscape sight rendering program -";
constexpr std::string_view TitlePrompt = "Hit any key to continue";
