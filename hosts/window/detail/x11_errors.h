// The window host's direct uses of Xlib for errors that X11 reports for SDL's own requests.
#pragma once

struct SDL_Window;

// SDL wakes its own wait for events by sending an event to the window from a second
// connection to the X server. When the window is closed just after such a wake-up (a key
// that ends the program is one), the server may handle the close first and answer the
// wake-up with BadWindow, which Xlib's default handler turns into exit code 1 after the
// program ended well. This handler lets that answer pass and hands every other error on to
// Xlib's. Set before SDL starts; it does nothing on other displays.
void IgnoreLateWakeUpErrors();

// A window destroyed by another client (XDestroyWindow, as a session's cleanup does) answers
// SDL's next request for it with BadWindow or BadDrawable, which Xlib's default handler
// turns into exit code 1. Once the window is watched, such errors for it are noted instead:
// the host then ends as if the window had been closed. Nothing happens on other displays.
void WatchForDestruction(SDL_Window* window);
// Whether the watched window is gone.
bool WatchedWindowGone();
