// The window host's one direct use of Xlib: errors that X11 reports for SDL's own requests.
#pragma once

// SDL wakes its own wait for events by sending an event to the window from a second
// connection to the X server. When the window is closed just after such a wake-up (a key
// that ends the program is one), the server may handle the close first and answer the
// wake-up with BadWindow, which Xlib's default handler turns into exit code 1 after the
// program ended well. This handler lets that answer pass and hands every other error on to
// Xlib's. Set before SDL starts; it does nothing on other displays.
void IgnoreLateWakeUpErrors();
