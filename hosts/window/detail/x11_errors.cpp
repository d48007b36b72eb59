#include "hosts/window/detail/x11_errors.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

// Global because Xlib calls its error handler without any context of ours: the handler set
// before, which every other error is passed on to.
XErrorHandler PreviousHandler = nullptr;
// The window whose destruction ends the program well, and whether an error said it is gone.
XID WatchedWindow = 0;
bool WatchedGone = false;

int HandleError(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  if (WatchedWindow != 0 && error->resourceid == WatchedWindow &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    WatchedGone = true;
    return 0;
  }
  return PreviousHandler != nullptr ? PreviousHandler(display, error) : 0;
}

}  // namespace

void IgnoreLateWakeUpErrors() {
  XErrorHandler replaced = XSetErrorHandler(HandleError);
  if (replaced != HandleError) PreviousHandler = replaced;
}

void WatchForDestruction(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  WatchedWindow = info.info.x11.window;
  WatchedGone = false;
}

bool WatchedWindowGone() {
  return WatchedGone;
}
