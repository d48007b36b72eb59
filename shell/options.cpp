/*
 * Turns the arguments of landscape into options or one line of error. The shared reader walks the
 * arguments and calls a lambda here, which stores the numbers at once but only remembers the text
 * of --keys. When the walk has reached the end, the options are checked against one another and
 * the keys are parsed last.
 */
#include "shell/options.h"

namespace {

constexpr std::string_view Help = R"(Usage: landscape [OPTION]...
Draws random landscape pictures: a sky, a sun or a moon with stars, clouds and
a terrain in 256 colours on a 640 x 480 screen.

  --seed N         seed of the random source, 0 ... 4294967295 (default:
                   LANDSCAPE_SEED, else the time of day)
  --keys KEYS      start at the picture these keys show, acted on at once, the
                   title's key first; then your own keys go on. The syntax of
                   landscape-render(1): a character stands for itself, <Esc>,
                   <F1>, <Up> ... name keys
  --title-draws K  values the title draws before the first of --keys
                   (default 1)
  --help           show this text
  --version        show the version

Keys: any key on the title starts the first picture; c or C shows the same
picture in new colours; Esc ends; any other key draws a new landscape. In a
window Ctrl+S (or PrintScreen) saves the picture, Alt+Enter is full screen.

Display: a window when DISPLAY or WAYLAND_DISPLAY is set, else the terminal;
LANDSCAPE_DISPLAY=window, terminal or headless chooses (headless: keys from
standard input, one byte each). The terminal is asked what colours it shows;
LANDSCAPE_COLOURS=24bit, palette, 256 or 16 decides instead.

Exit status: 0 Esc or the display closed, 1 no display or graphics did not
start, 2 bad command line. See landscape(6) and landscape-render(1).
)";

// The options a run may name; another option is a bad command line.
constexpr OptionRule Rules[] = {{"seed", true}, {"title-draws", true}, {"keys", true}};

// The end stays at its default, Fail, and the options are fresh, so values read before the problem
// do not get out.
LandscapeCommandLine Fail(std::string error) {
  LandscapeCommandLine parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

LandscapeCommandLine ParseLandscapeCommandLine(const std::vector<std::string_view>& arguments) {
  LandscapeCommandLine parsed;
  LandscapeOptions& options = parsed.options;
  std::optional<std::string_view> keys_text;
  bool title_draws_given = false;

  auto take = [&](std::string_view name, std::string_view value) -> std::string {
    if (name == "seed") {
      NumberOption seed = ParseSeedOption(value);
      // A refused number comes back as 0 and is stored all the same; the returned error then makes
      // these options be dropped.
      options.seed = static_cast<uint32_t>(seed.value);
      return seed.error;
    }
    if (name == "title-draws") {
      NumberOption draws = ParseTitleDrawsOption(value);
      options.title_draws = static_cast<int>(draws.value);
      title_draws_given = true;
      return draws.error;
    }
    // Rules admits three names, so what is left here is keys; a new rule needs its own branch
    // above. A repeated --keys replaces the earlier text, which is then never parsed.
    keys_text = value;
    return {};
  };
  ReadOptions read = ReadCommandLine(arguments, Rules, take);
  if (read.end == ReadOptions::End::Fail) return Fail(read.error);
  parsed.end = read.end;
  // Help and version leave before the check below, so --title-draws 3 --help shows the help and is
  // no error.
  if (read.end != ReadOptions::End::Done) return parsed;

  // The title's draws count until the first of the given keys; the user's own first key
  // comes when it comes.
  if (title_draws_given && !keys_text) return Fail("--title-draws needs --keys");
  if (keys_text) {
    ParsedKeys keys = ParseKeysOption(*keys_text);
    if (!keys.error.empty()) return Fail(keys.error);
    options.keys = std::move(keys.keys);
  }
  return parsed;
}

std::string_view LandscapeHelpText() {
  return Help;
}
