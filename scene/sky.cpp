#include "scene/scene.h"

// Draws no sky yet.
void DrawSky() {}
