// The program shell: start-up, the title screen, the main cycle and the progress bar.
#pragma once

#include <cstdint>
#include <string_view>

// The progress strip: rows 0-8; the bar covers columns 0-229 of it.
constexpr int ProgressStripBottom = 8;
constexpr int ProgressBarLast = 229;
constexpr int ProgressCap = 229;
constexpr int BeepHz = 220;
constexpr int BeepMs = 200;

// Seeds the random source, shows the title and starts graphics.
void StartUp();
// Registers the driver and starts graphics from the driver file in the current directory.
void StartGraphics();
// Draws pictures and obeys keys until Esc, which ends the program with exit code 0.
[[noreturn]] void RunMainCycle();

void ShowTitle();
// Writes text centred on a row of the text screen, without a line end.
void WriteCentered(std::string_view text, int row);

void ClearScreen();
void BlankScenePalette();
void AdvanceProgress();
void FinishProgress();
// Progress to 0 and the bar's colours, at graphics start.
void StartProgressBar();
// The detect callback of the driver: always mode 2, 640 x 480 with 256 colours.
int16_t DetectSvgaMode();

// The title lines.
constexpr std::string_view TitleName = "RANDOM LANDSCAPE GENERATOR";
constexpr std::string_view TitleMotto =
    "- a sophisticated psych-o-matic random landscape sight rendering program -";
constexpr std::string_view TitlePrompt = "Hit any key to continue";
