// The only state that the stages share: how far the progress bar has come.
#pragma once

#include <cstdint>

// Progress steps taken for the current picture, 0-229; raised only by AdvanceProgress.
// Kept in the run's machine.
int16_t& Progress();
