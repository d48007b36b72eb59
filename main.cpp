// landscape: random landscape pictures, one per key press.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/common/standard_descriptors.h"
#include "hosts/replaying.h"
#include "hosts/select.h"
#include "landscape_build_info.h"
#include "platform/machine.h"
#include "platform/quoting.h"
#include "platform/random.h"
#include "shell/options.h"
#include "shell/shell.h"

namespace {

// Exit code of a bad command line.
constexpr int UsageExitCode = 2;

// Writes `text` to standard output; false when it cannot be written.
bool Print(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
         std::fflush(stdout) == 0;
}

// --seed wins over LANDSCAPE_SEED, which is then not read at all.
bool FixSeed(const LandscapeOptions& options) {
  if (!options.seed) return UseSeedFromEnvironment();
  UseFixedSeed(*options.seed);
  return true;
}

PictureScaling ScalingOf(ScaleOption option) {
  switch (option) {
    case ScaleOption::Fit:
      return PictureScaling::Fit;
    case ScaleOption::Integer:
      return PictureScaling::Integer;
    case ScaleOption::Default:
      break;
  }
  return PictureScaling::Default;
}

// --root draws into the window a screensaver names in XSCREENSAVER_WINDOW, else the root.
std::unique_ptr<Host> OpenScreensaver(const LandscapeOptions& options) {
  std::optional<uint32_t> window_id = options.window_id;
  const char* named = std::getenv("XSCREENSAVER_WINDOW");
  if (options.root && named != nullptr && *named != '\0') {
    window_id = ParseWindowId(named);
    if (!window_id) {
      std::fprintf(stderr, "landscape: XSCREENSAVER_WINDOW is no window number: %s\n",
                   QuotedForMessage(named).c_str());
      return nullptr;
    }
  }
  return ChooseScreensaverHost(window_id, ScalingOf(options.scaling));
}

std::unique_ptr<Host> OpenHost(const LandscapeOptions& options) {
  if (options.Screensaver()) return OpenScreensaver(options);
  return ChooseHost(WindowSettings{options.full_screen, ScalingOf(options.scaling)});
}

// A screensaver shows no title: its key is typed at once, unless --keys gives it.
RunSettings RunSettingsOf(const LandscapeOptions& options) {
  return RunSettings{options.every_ms, !options.Screensaver() || !options.keys.empty()};
}

// Runs the program on the host chosen for this session; returns the exit code.
int Run(const LandscapeOptions& options) {
  Machine machine;
  MachineScope bound(machine);
  if (!FixSeed(options)) return 1;
  // Declared after the machine, so that a host ending on its way out still finds it.
  auto host = OpenHost(options);
  if (!host) return 1;
  ReplayingHost replaying(*host, KeyCodes(options.keys), options.title_draws);
  SetHost(&replaying);
  return RunProgram(RunSettingsOf(options));
}

}  // namespace

int main(int argc, char** argv) {
  if (!OpenStandardDescriptors()) return 1;
  // The command line is read before a display opens: --help, --version and a bad argument
  // open nothing.
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const char* screensaver_window = std::getenv("XSCREENSAVER_WINDOW");
  LandscapeCommandLine command_line = ParseLandscapeCommandLine(
      arguments, screensaver_window != nullptr ? std::optional<std::string_view>(screensaver_window)
                                               : std::nullopt);
  switch (command_line.end) {
    case ReadOptions::End::ShowHelp:
      return Print(LandscapeHelpText()) ? 0 : 1;
    case ReadOptions::End::ShowVersion:
      return Print("landscape " LANDSCAPE_VERSION "\n") ? 0 : 1;
    case ReadOptions::End::Fail:
      std::fprintf(stderr, "landscape: %s\n", command_line.error.c_str());
      return UsageExitCode;
    case ReadOptions::End::Done:
      break;
  }
  return Run(command_line.options);
}
