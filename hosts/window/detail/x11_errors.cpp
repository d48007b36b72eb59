#include "hosts/window/detail/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

// Global because Xlib calls its error handler without any context of ours: the handler set
// before, which every other error is passed on to.
XErrorHandler PreviousHandler = nullptr;

int HandleError(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  return PreviousHandler != nullptr ? PreviousHandler(display, error) : 0;
}

}  // namespace

void IgnoreLateWakeUpErrors() {
  XErrorHandler replaced = XSetErrorHandler(HandleError);
  if (replaced != HandleError) PreviousHandler = replaced;
}
