/*
 * Installs an Xlib error handler that drops BadWindow errors from XSendEvent and passes the rest
 * to the handler it replaced.
 */
#include "platform/hosts/x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

XErrorHandler previous_handler = nullptr;

int HandleError(Display* display, XErrorEvent* error) {
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  return previous_handler != nullptr ? previous_handler(display, error) : 0;
}

}  // namespace

void IgnoreLateWakeUpErrors() {
  XErrorHandler replaced = XSetErrorHandler(HandleError);
  // A second call gets HandleError back; storing it would make it call itself forever.
  if (replaced != HandleError) previous_handler = replaced;
}
