// The progress bar, the only thing visible while a picture is drawn, and the beep that
// says a picture is complete.
#pragma once

// The progress strip: rows 0-8; the bar covers columns 0-229 of it.
constexpr int ProgressStripBottom = 8;
constexpr int ProgressBarLast = 229;
constexpr int ProgressCap = 229;
constexpr int BeepHz = 220;
constexpr int BeepMs = 200;

// One step: Progress raised (up to ProgressCap) and the bar redrawn.
void AdvanceProgress();
// Clears the strip, beeps, and chooses the bar's colours for the next picture.
void FinishProgress();
// Progress to 0 and the bar's colours, at graphics start.
void StartProgressBar();
