// The palette generator: random colour ramps that reveal a finished picture.
#pragma once

// Loads the terrain ramp, entry 255 from SunColor, the cloud ramp and the sky ramp.
void GeneratePalette();
