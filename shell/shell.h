// The program shell: start-up, the title screen and the main cycle.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/screen.h"

// Sets `seed` to the seed that the environment variable LANDSCAPE_SEED names, when it is set
// and not empty. A value that is no seed is a one-line error on standard error: returns
// false and leaves `seed` as it was.
bool ReadSeedFromEnvironment(std::optional<uint32_t>& seed);
// Where a run starts from, and how it goes on when nobody types.
struct RunSettings {
  // A new landscape when no key came this long after a picture was shown; none: only keys.
  std::optional<int> every_ms;
  // false: the title's key is typed at once, so the first picture is drawn without a wait
  // (a screensaver, which shows no title).
  bool title_waits = true;
  // The random source's seed, so that the run can be made again; none: the time of day's.
  std::optional<uint32_t> seed;
  // A slideshow's step gives the landscape new colours (the key c) instead of drawing a new
  // one (n).
  bool recolour = false;

  // The key a slideshow's step types.
  uint8_t StepCode() const;

  // A run from `seed` that goes on only with keys.
  static RunSettings Seeded(uint32_t seed) { return {std::nullopt, true, seed}; }
};

// Start-up and the main cycle until the program ends, on the machine bound to this thread
// (a new Machine for each run, bound by a MachineScope, its host set); returns the exit code.
// A step through the pictures (PictureStepTaken) is let through to the caller.
int RunProgram(const RunSettings& settings = {});
// Seeds the random source from the run's seed or the clock, shows the title and starts
// graphics.
void StartUp(const RunSettings& settings);
// Registers the driver and starts graphics from the driver file in the current directory.
void StartGraphics();
// Draws pictures and obeys keys until Esc, which ends the program with exit code 0.
[[noreturn]] void RunMainCycle(const RunSettings& settings);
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
