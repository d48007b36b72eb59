#include "scene/scene.h"

// Draws no clouds yet.
void DrawClouds() {}
