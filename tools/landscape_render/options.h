// The command line of landscape-render, parsed by a pure function so that every problem is
// found before the run starts and no file is written on bad input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_script.h"
#include "shell/command_line.h"
#include "tools/landscape_render/out_pattern.h"
#include "tools/landscape_render/sized_picture.h"

// Bounds of the numeric options.
constexpr int MaxCount = 1'000'000;
constexpr uint32_t MaxSeedRange = 1'000'000;
constexpr int MaxJobs = 1024;

struct RenderOptions {
  std::optional<uint32_t> seed;  // none: from the time of day
  // --seed A-B: the first picture of every seed from `seed` to `last_seed`, a file each.
  std::optional<uint32_t> last_seed;
  int jobs = 0;                 // processes for a seed range; 0: one per core
  std::vector<KeyStroke> keys;  // every key the program reads, the title's first
  int title_draws = 1;
  OutPattern out;
  int scale = 1;  // --scale: each pixel written as scale x scale pixels
  std::optional<std::string> trace_file;
  // --from: a picture's PNG file, whose seed, title draws and keys stand for the options'
  // (read by the program before the run); only its picture, the last, is written.
  std::optional<std::string> from;
  int only_picture = 0;  // the one picture to write, counted from 1; 0: every picture
  // --size and --fit: each picture at a size of its own; none: the screen's, times `scale`.
  std::optional<OutputSize> size;
  // --fit alone, for --wallpaper at the screen's size.
  PictureFit fit = PictureFit::Cover;
  // --wallpaper: the last picture shown as the desktop's wallpaper.
  bool wallpaper = false;
};

struct ParsedCommandLine {
  enum class Action { Render, ShowHelp, ShowVersion, Fail };
  Action action = Action::Fail;
  RenderOptions options;
  std::string error;  // one line naming the problem, for Fail
};

// Parses the arguments after the program name, GNU style: `--name value` or
// `--name=value`; a repeated option's last value counts.
ParsedCommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);
// The keys of --count: the title key, count - 1 keys that ask for a new picture, then Esc.
std::vector<KeyStroke> KeysForCount(int count);
// The text of --help.
std::string_view HelpText();
