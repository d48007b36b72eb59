#include "scene/scene.h"

// Draws no terrain yet.
void RenderTerrain() {}
