// The command line of landscape: the picture to start at, named as landscape-render names
// it, and --help and --version. Parsed by a pure function before any display opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_script.h"
#include "shell/command_line.h"

// How a window scales the 640 x 480 screen: as the display decides (a window by whole
// numbers from twice the size, full screen filled), always filled at 4:3, or only by whole
// numbers.
enum class ScaleOption { Default, Fit, Integer };

// Where the pictures are shown: as LANDSCAPE_DISPLAY says or the session offers, or the
// one --display names.
enum class DisplayOption { Unset, Window, Terminal, Headless };

// A screensaver shows a new landscape this often unless --every says otherwise.
constexpr int ScreensaverEveryMs = 10'000;

struct LandscapeOptions {
  std::optional<uint32_t> seed;  // none: LANDSCAPE_SEED, else the time of day
  int title_draws = 1;           // values the title draws before the first of `keys`
  // Acted on at once before the user's keys, the title's key first; none: the user's from
  // the start.
  std::vector<KeyStroke> keys;
  // --from: a picture's PNG file, whose recipe is read before the run and stands for
  // --seed, --title-draws and --keys.
  std::optional<std::string> from;
  std::optional<int> every_ms;  // --every: a new landscape when no key came this long
  bool recolour = false;        // --recolour: the slideshow's steps give new colours instead
  DisplayOption display = DisplayOption::Unset;
  bool full_screen = false;
  ScaleOption scaling = ScaleOption::Default;
  // A screensaver: --root draws on the root window (or XSCREENSAVER_WINDOW's), --window-id
  // into that window.
  bool root = false;
  std::optional<uint32_t> window_id;

  bool Screensaver() const { return root || window_id.has_value(); }
};

struct LandscapeCommandLine {
  ReadOptions::End end = ReadOptions::End::Fail;  // Done: run with `options`
  LandscapeOptions options;
  std::string error;  // one line naming the problem, for Fail
};

// Parses the arguments after the program name, as landscape-render reads its own.
// `screensaver_window` is XSCREENSAVER_WINDOW's value, if set: xscreensaver's preview runs a
// hack with --root and --window-id of the window that it names, so only then do the two go
// together.
LandscapeCommandLine ParseLandscapeCommandLine(
    const std::vector<std::string_view>& arguments,
    std::optional<std::string_view> screensaver_window = std::nullopt);
// An X window's number, 1 ... 0xFFFFFFFF, in decimal or with 0x in hexadecimal.
std::optional<uint32_t> ParseWindowId(std::string_view text);
// The text of --help.
std::string_view LandscapeHelpText();
