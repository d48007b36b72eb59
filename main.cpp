// landscape: random landscape pictures, one per key press.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "files/picture_recipe.h"
#include "hosts/common/standard_descriptors.h"
#include "hosts/replaying.h"
#include "hosts/select.h"
#include "landscape_build_info.h"
#include "platform/host.h"
#include "platform/key_script.h"
#include "platform/machine.h"
#include "platform/picture_history.h"
#include "platform/quoting.h"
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

// The run's seed: --seed, which wins over LANDSCAPE_SEED (then not read at all), else
// LANDSCAPE_SEED's, else none. False when LANDSCAPE_SEED is no seed.
bool ChooseSeed(const LandscapeOptions& options, std::optional<uint32_t>& seed) {
  seed = options.seed;
  return seed || ReadSeedFromEnvironment(seed);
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

std::string_view DisplayName(DisplayOption option) {
  switch (option) {
    case DisplayOption::Window:
      return "window";
    case DisplayOption::Terminal:
      return "terminal";
    case DisplayOption::Headless:
      return "headless";
    case DisplayOption::Unset:
      break;
  }
  return {};
}

std::unique_ptr<Host> OpenHost(const LandscapeOptions& options) {
  if (options.Screensaver()) return OpenScreensaver(options);
  return ChooseHost(WindowSettings{options.full_screen, ScalingOf(options.scaling)},
                    DisplayName(options.display));
}

// A screensaver shows no title: its key is typed at once, unless --keys gives it.
RunSettings RunSettingsOf(const LandscapeOptions& options, std::optional<uint32_t> seed) {
  RunSettings settings{options.every_ms, !options.Screensaver() || !options.keys.empty(), seed};
  settings.recolour = options.recolour;
  return settings;
}

// --from: the picture file's recipe as the options that name a picture; false after a
// one-line error when the file names none.
bool TakeRecipeOfFile(LandscapeOptions& options) {
  if (!options.from) return true;
  PictureRecipe recipe = ReadPictureRecipe(*options.from, MaxTitleDraws);
  if (!recipe.error.empty()) {
    std::fprintf(stderr, "landscape: %s\n", recipe.error.c_str());
    return false;
  }
  options.seed = recipe.seed;
  options.title_draws = recipe.title_draws;
  options.keys = KeysThroughPicture(recipe);
  return true;
}

// A machine for each run of the session, bound to this thread. The host outlives the runs:
// declared after this, it closes while the last run's machine is still bound, so that its
// end line names the picture on the screen.
class SessionMachine {
 public:
  SessionMachine() { Renew(); }
  // A new machine for the next run.
  void Renew() {
    bound_.reset();
    machine_ = std::make_unique<Machine>();
    bound_.emplace(*machine_);
  }

 private:
  std::unique_ptr<Machine> machine_;
  std::optional<MachineScope> bound_;
};

// Where a run starts: the keys typed for the user first, after the title's draws.
struct RunStart {
  std::vector<KeyStroke> keys;
  int title_draws;
  std::optional<uint32_t> seed;
};

RunStart StartAt(const RunRecord& picture) {
  uint64_t draws = std::min<uint64_t>(picture.title_draws, MaxTitleDraws);
  return RunStart{KeysOfCodes(picture.codes), static_cast<int>(draws), picture.seed};
}

// Runs the program on the host chosen for this session; returns the exit code. A step
// through the pictures ends a run: the next starts at the picture stepped to, its keys
// replayed on the same host while the picture stepped from stays on the screen.
int Run(const LandscapeOptions& options) {
  std::optional<uint32_t> seed;
  if (!ChooseSeed(options, seed)) return 1;
  SessionMachine machine;
  // Declared before the host, whose end line names the picture the history has on the screen.
  PictureHistory history;
  auto host = OpenHost(options);
  if (!host) return 1;
  RunStart start{options.keys, options.title_draws, seed};
  std::unique_ptr<KeptScreen> stepped_from;
  for (;;) {
    {
      ReplayingHost replaying(*host, std::move(start.keys), start.title_draws, stepped_from.get());
      SetHost(&replaying);
      SetPictureHistory(&history);
      try {
        return RunProgram(RunSettingsOf(options, start.seed));
      } catch (const PictureStepTaken&) {
        // The step may have come during the beep.
        host->ToneOff();
      }
    }
    stepped_from = std::make_unique<KeptScreen>(ScreenToShow());
    start = StartAt(history.OnScreen());
    machine.Renew();
  }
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
  if (!TakeRecipeOfFile(command_line.options)) return UsageExitCode;
  return Run(command_line.options);
}
