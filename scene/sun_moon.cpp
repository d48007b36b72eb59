#include "scene/scene.h"

// Draws no sun or moon yet.
void DrawSunOrMoon() {}
