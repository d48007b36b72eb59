/*
 * Places the window by direct Xlib requests on SDL's own display connection, and only when the
 * root window's property shows no window manager.
 */
#include "hosts/window/detail/x11_full_screen.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window manager that follows the desktop conventions names its check window on the
// root window.
bool WindowManagerRunning(Display* display) {
  // True asks only for an existing atom: if nobody has made it, no window manager can have set the
  // property.
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* value = nullptr;
  // Offset 0 and length 1 count 32-bit units, enough for one window number.
  int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &value);
  bool running = status == Success && type == XA_WINDOW && count == 1;
  if (value != nullptr) XFree(value);
  return running;
}

}  // namespace

void PlaceWithoutWindowManager(SDL_Window* window, bool full_screen, const SDL_Rect& windowed) {
  SDL_SysWMinfo info;
  // SDL reads this version to know the structure's layout, so it must be set before the call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  if (WindowManagerRunning(display)) return;
  SDL_Rect place = windowed;
  if (full_screen && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &place) != 0) return;
  XMoveResizeWindow(display, info.info.x11.window, place.x, place.y, static_cast<unsigned>(place.w),
                    static_cast<unsigned>(place.h));
  if (full_screen) XRaiseWindow(display, info.info.x11.window);
  // Xlib buffers requests; this sends them now.
  XFlush(display);
}
