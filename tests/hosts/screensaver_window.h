// The host conformance suite's window for the screensaver: a window of the suite's own on the
// display of DISPLAY, as a screensaver hands one over, and the count of the images put into
// it. Apart from the rigs, since Xlib's macros (None, Bool, Status) clash with other headers.
#pragma once

#include <cstdint>
#include <memory>

class ScreensaverWindow {
 public:
  // Opens the display and maps a small window on it; nullptr when there is no display.
  static std::unique_ptr<ScreensaverWindow> Open();
  ~ScreensaverWindow();
  ScreensaverWindow(const ScreensaverWindow&) = delete;
  ScreensaverWindow& operator=(const ScreensaverWindow&) = delete;

  uint32_t Id() const { return window_; }
  // Asks for the window to be drawn again (an Expose event): input, but no key.
  void AskForRedraw();
  // Destroys the window, as a screensaver does when it ends.
  void Destroy();

 private:
  ScreensaverWindow(void* display, uint32_t window) : display_(display), window_(window) {}

  void* display_;
  uint32_t window_;
  bool destroyed_ = false;
};

// The images put with XPutImage so far, counted on their way to Xlib (the suite's link sends
// every call through the count: tests/hosts/CMakeLists.txt).
long ImagesPut();
