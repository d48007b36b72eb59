#include "palette/palette.h"

// Loads no ramps yet: the picture stays black.
void GeneratePalette() {}
