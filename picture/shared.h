// The only state that the stages share, and its reset.
#pragma once

#include <cstdint>

#include "platform/graphics.h"

// The colour of the sun or moon: reset by the sky stage, chosen by the sun-and-moon stage,
// loaded into entry 255 by the palette generator.
extern DacColor SunColor;
// Progress steps taken for the current picture, 0-229; raised only by AdvanceProgress.
extern int16_t Progress;
// Both back to their values at start-up.
void ResetPictureState();
