/*
 * Decides which host the program runs on. An explicit choice, from the argument or else from
 * LANDSCAPE_DISPLAY, is followed without a fallback; otherwise an announced display is tried first
 * and the terminal second. A null result means that no host could be had. The build switch selects
 * between two sets of the same three helpers, so the choosing code is the same with and without
 * the window host.
 */
#include "hosts/select.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hosts/headless.h"
#include "hosts/terminal/terminal.h"
#include "hosts/window/window.h"
#include "platform/quoting.h"

namespace {

// A variable set to the empty string counts as not set.
bool Announced(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool DisplayAvailable() {
  return Announced("DISPLAY") || Announced("WAYLAND_DISPLAY");
}

// The displays the session announces, as "DISPLAY=:0" or both of them.
std::string AnnouncedDisplays() {
  std::string named;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    if (!Announced(variable)) continue;
    // With both set, the text reads WAYLAND_DISPLAY=... or DISPLAY=..., in the order of the list.
    if (!named.empty()) named += " or ";
    named += std::string(variable) + "=" + QuotedForMessage(std::getenv(variable));
  }
  return named;
}

// Both ends must be a terminal, so a pipe or file on either side rules it out.
bool InTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
}

std::unique_ptr<Host> MakeHeadlessHost() {
  auto host = std::make_unique<HeadlessHost>(HeadlessHost::FromStandardInput());
  // Set only after the move into the heap object: the destructor prints the end line when this
  // flag is on, so a flagged temporary would print one as well.
  host->EndWithEndLine();
  return host;
}

constexpr const char* TerminalHint = "--display terminal shows the pictures in a terminal";

// The window host is built only where SDL2 is there.
#ifdef LANDSCAPE_WINDOW_HOST
std::unique_ptr<Host> MakeWindowHost(const WindowSettings& settings) {
  std::string reason;
  std::unique_ptr<Host> host = TryOpenWindowHost(settings, reason);
  if (!host) {
    std::fprintf(stderr, "landscape: cannot open the window: %s; %s\n", reason.c_str(),
                 TerminalHint);
  }
  return host;
}

// The window of the session's desktop or, when it cannot open and the program runs in a
// terminal (a stale DISPLAY over SSH, say), that terminal, with a line that says why.
std::unique_ptr<Host> MakeWindowOrTerminalHost(const WindowSettings& settings) {
  // Without a terminal there is nothing to fall back on, so MakeWindowHost reports the failure and
  // returns null.
  if (!InTerminal()) return MakeWindowHost(settings);
  std::string reason;
  std::unique_ptr<Host> host = TryOpenWindowHost(settings, reason);
  if (host) return host;
  std::fprintf(stderr, "landscape: no window on %s (%s); showing the picture in this terminal\n",
               AnnouncedDisplays().c_str(), reason.c_str());
  return OpenTerminalHost();
}
std::unique_ptr<Host> MakeScreensaverHost(std::optional<uint32_t> window_id,
                                          PictureScaling scaling) {
  return OpenScreensaverHost(window_id, scaling);
}
#else
std::unique_ptr<Host> MakeWindowHost(const WindowSettings&) {
  std::fprintf(stderr, "landscape: the window display is not available in this build; %s\n",
               TerminalHint);
  return nullptr;
}
// Has no window to try, so a terminal is used at once and without a message, even when a display
// is announced.
std::unique_ptr<Host> MakeWindowOrTerminalHost(const WindowSettings& settings) {
  if (InTerminal()) return OpenTerminalHost();
  return MakeWindowHost(settings);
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

std::unique_ptr<Host> ChooseHost(const WindowSettings& window, std::string_view display) {
  // Set to the empty string, as `LANDSCAPE_DISPLAY= landscape` does, it chooses nothing.
  if (display.empty() && Announced("LANDSCAPE_DISPLAY")) display = std::getenv("LANDSCAPE_DISPLAY");
  // "window" goes to MakeWindowHost, not to the variant with the terminal fallback: whoever names
  // a display gets that one or an error. An unknown name is an error too and does not lead on to
  // the automatic choice.
  if (!display.empty()) {
    if (display == "headless") return MakeHeadlessHost();
    if (display == "window") return MakeWindowHost(window);
    if (display == "terminal") return OpenTerminalHost();
    std::fprintf(stderr,
                 "landscape: LANDSCAPE_DISPLAY must be window, terminal or headless, not %s\n",
                 QuotedForMessage(display).c_str());
    return nullptr;
  }
  // The display is asked about first, so a terminal inside a desktop session still gets a window
  // if one can open.
  if (DisplayAvailable()) return MakeWindowOrTerminalHost(window);
  if (InTerminal()) return OpenTerminalHost();
  std::fprintf(stderr,
               "landscape: no display and no terminal; set LANDSCAPE_DISPLAY=headless to read "
               "keys from standard input\n");
  return nullptr;
}
