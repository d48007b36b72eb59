/*
 * Opens a plain black X11 window over a connection of its own and can have it exposed or destroyed
 * on request. Each request is followed by XSync, so the X server has handled it before the method
 * returns. Separately, calls to XPutImage pass through a wrapper that adds to a running total,
 * which ImagesPut reads.
 */
#include "tests/hosts/screensaver_window.h"

#include <X11/Xlib.h>

namespace {

// Small, so that putting the whole window stays quick under the sanitizers.
constexpr unsigned WindowWidth = 320;
constexpr unsigned WindowHeight = 240;

// Runs on for the whole process and is not reset, so a caller compares readings taken before and
// after.
long Puts = 0;

}  // namespace

// The linker's --wrap=XPutImage sends the program's calls here, and __real_XPutImage is
// Xlib's; the names are the linker's.
// NOLINTBEGIN(bugprone-reserved-identifier, readability-identifier-naming)
extern "C" int __real_XPutImage(Display* display, Drawable drawable, GC gc, XImage* image,
                                int source_x, int source_y, int x, int y, unsigned width,
                                unsigned height);
extern "C" int __wrap_XPutImage(Display* display, Drawable drawable, GC gc, XImage* image,
                                int source_x, int source_y, int x, int y, unsigned width,
                                unsigned height) {
  ++Puts;
  return __real_XPutImage(display, drawable, gc, image, source_x, source_y, x, y, width, height);
}
// NOLINTEND(bugprone-reserved-identifier, readability-identifier-naming)

long ImagesPut() {
  return Puts;
}

std::unique_ptr<ScreensaverWindow> ScreensaverWindow::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, WindowWidth, WindowHeight, 0,
                          0, BlackPixel(display, DefaultScreen(display)));
  XMapWindow(display, window);
  XSync(display, False);
  return std::unique_ptr<ScreensaverWindow>(
      new ScreensaverWindow(display, static_cast<uint32_t>(window)));
}

ScreensaverWindow::~ScreensaverWindow() {
  Destroy();
  XCloseDisplay(static_cast<Display*>(display_));
}

// A width and height of 0 reach to the window's edges, and the True asks for the Expose event.
// After Destroy it does nothing, since the window's id is no longer valid.
void ScreensaverWindow::AskForRedraw() {
  if (destroyed_) return;
  XClearArea(static_cast<Display*>(display_), window_, 0, 0, 0, 0, True);
  XSync(static_cast<Display*>(display_), False);
}

// The flag makes a second call harmless: the destructor calls this again before it closes the
// connection.
void ScreensaverWindow::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  XDestroyWindow(static_cast<Display*>(display_), window_);
  XSync(static_cast<Display*>(display_), False);
}
