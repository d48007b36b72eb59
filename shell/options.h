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

struct LandscapeOptions {
  std::optional<uint32_t> seed;  // none: LANDSCAPE_SEED, else the time of day
  int title_draws = 1;           // values the title draws before the first of `keys`
  // Acted on at once before the user's keys, the title's key first; none: the user's from
  // the start.
  std::vector<KeyStroke> keys;
};

struct LandscapeCommandLine {
  ReadOptions::End end = ReadOptions::End::Fail;  // Done: run with `options`
  LandscapeOptions options;
  std::string error;  // one line naming the problem, for Fail
};

// Parses the arguments after the program name, as landscape-render reads its own.
LandscapeCommandLine ParseLandscapeCommandLine(const std::vector<std::string_view>& arguments);
// The text of --help.
std::string_view LandscapeHelpText();
