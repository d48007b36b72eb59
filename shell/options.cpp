/*
 * Turns the arguments of a run into a LandscapeOptions, or into one line that says what is wrong.
 * ParseLandscapeCommandLine first rewrites the one-dash screensaver forms, then lets
 * ReadCommandLine hand each known option to a callback, which stores values and refuses bad ones.
 * Rules that join several options wait until all arguments are read, so the order in which options
 * are typed does not matter to them. The helpers share no state: everything passes through the
 * options object and the returned error text, where an empty string means success.
 */
#include "shell/options.h"

#include <algorithm>
#include <charconv>

#include "platform/quoting.h"
#include "platform/slideshow.h"

namespace {

// The text repeats limits and defaults that the code holds elsewhere, such as the 10 seconds of
// ScreensaverEveryMs and the 1 of title_draws, so a change there needs one here too.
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
  --from FILE      start at the picture of a PNG file that landscape-render,
                   Ctrl+S or the page saved (its Seed, Title draws and Keys)
  --every SECONDS  a new landscape when no key came for that long (at least
                   0.5; 10 for --root and --window-id)
  --recolour       with --every, --root or --window-id: the landscape stays and
                   gets new colours at each step
  --display NAME   window, terminal or headless: where the pictures are shown
                   (default: LANDSCAPE_DISPLAY, else a window on a desktop, else
                   this terminal)
  --fullscreen     start the window in full screen
  --scale MODE     fit: fill the window or screen at 4:3; integer: whole
                   multiples only (default: a window by whole multiples from
                   twice the size, full screen fit)
  --root           screensaver: draw on the root window, or on the window
                   XSCREENSAVER_WINDOW names; no title, no sound, no keys
  --window-id ID   screensaver: draw into window ID (decimal or 0x hex)
  --help           show this text
  --version        show the version

Keys: any key on the title starts the first picture; c or C shows the same
picture in new colours; Esc ends; any other key draws a new landscape.
Alt+Left shows the previous picture again, Alt+Right the next (in a terminal
that sends them apart from the arrows). In a window Ctrl+S (or PrintScreen)
saves the picture, Alt+Enter is full screen.

Display: a window when DISPLAY or WAYLAND_DISPLAY is set, else the terminal; a
window that cannot open gives way to the terminal the program runs in.
Environment:
  LANDSCAPE_DISPLAY   window, terminal or headless, as --display (headless:
                      keys from standard input, one byte each)
  LANDSCAPE_COLOURS   24bit, palette, 256 or 16: the terminal's colours,
                      without asking it
  LANDSCAPE_TERMINAL  cells, sixel or kitty: how the terminal shows pictures
  LANDSCAPE_SEED      the seed when --seed is not given

Exit status: 0 Esc or the display closed, 1 no display or graphics did not
start, 2 bad command line. See landscape(6) and landscape-render(1).
)";

// The options a run may name; another option is a bad command line.
constexpr OptionRule Rules[] = {
    {"seed", true},      {"title-draws", true}, {"keys", true},      {"every", true},
    {"recolour", false}, {"display", true},     {"from", true},      {"fullscreen", false},
    {"scale", true},     {"root", false},       {"window-id", true},
};

// Unset doubles as the answer for an unknown name. The caller turns it into an error, so after a
// good parse Unset can only mean that --display was not given.
DisplayOption DisplayOptionNamed(std::string_view name) {
  if (name == "window") return DisplayOption::Window;
  if (name == "terminal") return DisplayOption::Terminal;
  if (name == "headless") return DisplayOption::Headless;
  return DisplayOption::Unset;
}

// Takes the options that the callback in ParseLandscapeCommandLine does not handle itself. A bad
// value may already have overwritten its field when the error is returned; that does no harm, as
// Fail answers with a fresh object.
std::string TakeDisplayOption(LandscapeOptions& options, std::string_view name,
                              std::string_view value) {
  if (name == "every") {
    options.every_ms = ParseEveryMs(value);
    if (options.every_ms) return {};
    return "--every needs seconds from 0.5 to 86400, not " + QuotedForMessage(value);
  }
  if (name == "recolour") {
    options.recolour = true;
    return {};
  }
  if (name == "fullscreen") {
    options.full_screen = true;
    return {};
  }
  if (name == "display") {
    options.display = DisplayOptionNamed(value);
    if (options.display != DisplayOption::Unset) return {};
    return "--display needs window, terminal or headless, not " + QuotedForMessage(value);
  }
  if (name == "scale") {
    if (value == "fit") {
      options.scaling = ScaleOption::Fit;
    } else if (value == "integer") {
      options.scaling = ScaleOption::Integer;
    } else {
      return "--scale needs fit or integer, not " + QuotedForMessage(value);
    }
    return {};
  }
  if (name == "root") {
    options.root = true;
    return {};
  }
  // No name is tested here: window-id is the one entry of Rules left. A new entry needs its own
  // branch above, or its value would be read as a window number.
  options.window_id = ParseWindowId(value);
  if (options.window_id) return {};
  return "--window-id needs a window number (decimal or 0x hex), not " + QuotedForMessage(value);
}

// What options cannot go together; empty when they can. `named` is the window a screensaver
// names.
std::string ConflictOf(const LandscapeOptions& options, std::optional<uint32_t> named) {
  // Without a usable `named` the comparison is with an empty optional, which differs from every
  // number, so the pair is refused. With --root --window-id 0x20 the pair passes only if `named`
  // is 32.
  if (options.root && options.window_id && options.window_id != named) {
    return "--root and --window-id cannot go together";
  }
  if (options.full_screen && options.Screensaver()) {
    return "--fullscreen cannot go with --root or --window-id";
  }
  if (options.display != DisplayOption::Unset && options.Screensaver()) {
    return "--display cannot go with --root or --window-id";
  }
  // Only a slideshow steps: without one nothing would recolour.
  if (options.recolour && !options.every_ms && !options.Screensaver()) {
    return "--recolour needs --every (or --root, --window-id)";
  }
  return {};
}

// Every screensaver hack takes -root, -window-id ID and its options with one dash, as
// xscreensaver's settings write them; they are read as their GNU forms.
std::vector<std::string> WithScreensaverForms(const std::vector<std::string_view>& arguments) {
  // The arguments are copied because a dash may be inserted into them, which a view cannot take.
  std::vector<std::string> read(arguments.begin(), arguments.end());
  bool value_next = false;  // the argument is the value of the option before it
  for (std::string& argument : read) {
    // From a bare -- on, arguments stay as they were typed.
    if (argument == "--") break;
    // Without an equals sign find gives npos and the name is the whole argument, so -every=5 and
    // -every 5 are both recognized. The view must not be used after the insert below, which may
    // move the text.
    std::string_view name = std::string_view(argument).substr(0, argument.find('='));
    if (!value_next &&
        (name == "-root" || name == "-window-id" || name == "-every" || name == "-recolour")) {
      argument.insert(0, "-");
    }
    // Tested after the insert, so -window-id already matches its rule as --window-id. A value
    // never announces another value: in --keys --every -root, --every is the value of --keys, and
    // -root is again an option and becomes --root.
    value_next = !value_next && argument.find('=') == std::string::npos &&
                 std::any_of(std::begin(Rules), std::end(Rules), [&](const OptionRule& rule) {
                   return rule.takes_value && argument == "--" + std::string(rule.name);
                 });
  }
  return read;
}

// Only the error needs setting, since `end` starts out as Fail.
LandscapeCommandLine Fail(std::string error) {
  LandscapeCommandLine parsed;
  parsed.error = std::move(error);
  return parsed;
}

}  // namespace

LandscapeCommandLine ParseLandscapeCommandLine(const std::vector<std::string_view>& arguments,
                                               std::optional<std::string_view> screensaver_window) {
  LandscapeCommandLine parsed;
  LandscapeOptions& options = parsed.options;
  // Kept as text and parsed after the loop: a later --keys replaces an earlier one, and --help
  // after a malformed --keys still shows the help. Being optional, it tells an empty value from an
  // option not given.
  std::optional<std::string_view> keys_text;
  // The default of 1 is also a value a user may type, so the number alone cannot show whether the
  // option was given.
  bool title_draws_given = false;

  auto take = [&](std::string_view name, std::string_view value) -> std::string {
    if (name == "seed") {
      NumberOption seed = ParseSeedOption(value);
      // The cast loses nothing from a good seed, whose range ends at 4294967295. After an error
      // the stored value is dropped with the options.
      options.seed = static_cast<uint32_t>(seed.value);
      return seed.error;
    }
    if (name == "title-draws") {
      NumberOption draws = ParseTitleDrawsOption(value);
      options.title_draws = static_cast<int>(draws.value);
      title_draws_given = true;
      return draws.error;
    }
    if (name == "keys") {
      keys_text = value;
      return {};
    }
    if (name == "from") {
      if (value.empty()) return "--from needs a file name";
      options.from = std::string(value);
      return {};
    }
    return TakeDisplayOption(options, name, value);
  };
  // These strings must outlive the reading, because keys_text holds a view and is parsed only
  // further down.
  std::vector<std::string> spelled = WithScreensaverForms(arguments);
  ReadOptions read =
      ReadCommandLine(std::vector<std::string_view>(spelled.begin(), spelled.end()), Rules, take);
  if (read.end == ReadOptions::End::Fail) return Fail(read.error);
  parsed.end = read.end;
  // Help and version leave before the checks on combinations, so --title-draws 3 --help is no
  // error.
  if (read.end != ReadOptions::End::Done) return parsed;

  // The title's draws count until the first of the given keys; the user's own first key
  // comes when it comes.
  if (options.from && (options.seed || title_draws_given || keys_text)) {
    return Fail("--from cannot go with --seed, --title-draws or --keys");
  }
  if (title_draws_given && !keys_text) return Fail("--title-draws needs --keys");
  if (keys_text) {
    ParsedKeys keys = ParseKeysOption(*keys_text);
    if (!keys.error.empty()) return Fail(keys.error);
    options.keys = std::move(keys.keys);
  }
  // A value that is no window number counts like an unset one.
  std::optional<uint32_t> named =
      screensaver_window ? ParseWindowId(*screensaver_window) : std::nullopt;
  if (std::string conflict = ConflictOf(options, named); !conflict.empty()) return Fail(conflict);
  // An interval given with --every stays. Every screensaver thus has one, which --recolour relies
  // on when it comes with --root alone.
  if (options.Screensaver() && !options.every_ms) options.every_ms = ScreensaverEveryMs;
  return parsed;
}

std::string_view LandscapeHelpText() {
  return Help;
}

std::optional<uint32_t> ParseWindowId(std::string_view text) {
  uint64_t id = 0;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    std::string_view hex = text.substr(2);
    // For an unsigned number from_chars takes no sign, and it stops at the first character that is
    // no hex digit; the test of `end` then refuses 0x12g.
    auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), id, 16);
    if (hex.empty() || error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
  } else {
    auto decimal = ParseDecimal(text, UINT32_MAX);
    if (!decimal) return std::nullopt;
    id = *decimal;
  }
  // The 64-bit `id` lets 0x100000000 be read as 4294967296 and refused here instead of wrapping to
  // 0. Longer numbers that overflow 64 bits have already failed in from_chars.
  if (id == 0 || id > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(id);
}
