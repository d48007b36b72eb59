/*
 * Asks the kernel anew at each call through TIOCGWINSZ and keeps nothing between calls, so a
 * resize shows at the next one.
 */
#include "hosts/terminal/detail/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr TerminalSize FallbackSize{80, 24};

}  // namespace

TerminalSize QuerySize() {
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return FallbackSize;
  }
  return TerminalSize{window.ws_col, window.ws_row};
}

std::optional<ProbeAnswers::Pixels> KernelCellPixels() {
  winsize window{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0 ||
      window.ws_xpixel == 0 || window.ws_ypixel == 0) {
    return std::nullopt;
  }
  // Whole division drops the remainder: 1000 pixels over 120 columns give a width of 8.
  return ProbeAnswers::Pixels{window.ws_xpixel / window.ws_col, window.ws_ypixel / window.ws_row};
}
