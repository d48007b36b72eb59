// Full screen without a window manager: SDL asks the window manager to make the window
// full screen, and with none running nothing moves, so the window stays where it was while
// SDL draws at the screen's size. Here the window is then placed over the screen itself.
#pragma once

#include <SDL.h>

// After SDL_SetWindowFullscreen: when no window manager runs on an X11 display, moves and
// sizes the window to cover its display in full screen, or back to `windowed` (its place
// before full screen) out of it. Does nothing elsewhere.
void PlaceWithoutWindowManager(SDL_Window* window, bool full_screen, const SDL_Rect& windowed);
