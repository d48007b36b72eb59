// The palette generator: random colour ramps that reveal a finished picture.
#pragma once

#include "platform/screen.h"

// Loads the terrain ramp, entry 255 with the sun's or moon's colour (black for a picture
// without one), the cloud ramp and the sky ramp.
void GeneratePalette(DacColor sun_color);
