// landscape: random landscape pictures, one per key press.
#include <cstdio>
#include <string_view>

#include "landscape_build_info.h"
#include "platform/hosts/select.h"
#include "platform/hosts/standard_descriptors.h"
#include "platform/machine.h"
#include "shell/shell.h"

namespace {

constexpr const char* Usage = R"(Usage: landscape [--help | --version]
Draws random landscape pictures: a sky, a sun or a moon with stars, clouds and a terrain
in 256 colours on a 640 x 480 screen.

Keys: any key on the title starts the first picture; c or C shows the same picture in new
colours; Esc ends; any other key draws a new landscape.

Display: a window when DISPLAY or WAYLAND_DISPLAY is set, else the terminal; set
LANDSCAPE_DISPLAY=window, terminal or headless to choose (headless: keys from standard
input, one byte each).

See landscape(6) and landscape-render(1).
)";

// Writes `text` to standard output; false when it cannot be written.
bool Print(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!OpenStandardDescriptors()) return 1;
  // --help and --version answer without opening a display; other arguments are ignored.
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (argument == "--help") return Print(Usage) ? 0 : 1;
    if (argument == "--version") return Print("landscape " LANDSCAPE_VERSION "\n") ? 0 : 1;
  }
  Machine machine;
  MachineScope bound(machine);
  if (!UseSeedFromEnvironment()) return 1;
  // Declared after the machine, so that a host ending on its way out still finds it.
  auto host = ChooseHost();
  if (!host) return 1;
  SetHost(host.get());
  return RunProgram();
}
