#include "hosts/select.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "hosts/headless.h"
#include "hosts/terminal/terminal.h"
#include "hosts/window/window.h"
#include "platform/quoting.h"

namespace {

bool DisplayAvailable() {
  const char* x_display = std::getenv("DISPLAY");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  return (x_display != nullptr && *x_display != '\0') ||
         (wayland_display != nullptr && *wayland_display != '\0');
}

bool InTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<Host> MakeHeadlessHost() {
  return std::make_unique<HeadlessHost>(HeadlessHost::FromStandardInput());
}

// The window host is built only where SDL2 is there.
#ifdef LANDSCAPE_WINDOW_HOST
std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings) {
  return OpenWindowHost(settings);
}
std::unique_ptr<Host> MakeScreensaverHost(std::optional<uint32_t> window_id,
                                          PictureScaling scaling) {
  return OpenScreensaverHost(window_id, scaling);
}
#else
std::unique_ptr<Host> MakeWindowHost(const WindowSettings&) {
  std::fprintf(stderr, "landscape: the window display is not available in this build\n");
  return nullptr;
}
std::unique_ptr<Host> MakeScreensaverHost(std::optional<uint32_t>, PictureScaling) {
  std::fprintf(stderr, "landscape: the screensaver is not available in this build\n");
  return nullptr;
}
#endif

}  // namespace

std::unique_ptr<Host> ChooseScreensaverHost(std::optional<uint32_t> window_id,
                                            PictureScaling scaling) {
  return MakeScreensaverHost(window_id, scaling);
}

std::unique_ptr<Host> ChooseHost(const WindowSettings& window) {
  const char* requested = std::getenv("LANDSCAPE_DISPLAY");
  // Set to the empty string, as `LANDSCAPE_DISPLAY= landscape` does, it chooses nothing.
  if (requested != nullptr && *requested != '\0') {
    std::string_view name = requested;
    if (name == "headless") return MakeHeadlessHost();
    if (name == "window") return MakeWindowHost(window);
    if (name == "terminal") return OpenTerminalHost();
    std::fprintf(stderr,
                 "landscape: LANDSCAPE_DISPLAY must be window, terminal or headless, not %s\n",
                 QuotedForMessage(requested).c_str());
    return nullptr;
  }
  if (DisplayAvailable()) return MakeWindowHost(window);
  if (InTerminal()) return OpenTerminalHost();
  std::fprintf(stderr,
               "landscape: no display and no terminal; set LANDSCAPE_DISPLAY=headless to read "
               "keys from standard input\n");
  return nullptr;
}
