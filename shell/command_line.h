// GNU-style command lines (`--name value`, `--name=value`, flags) and the options that name
// a picture (--seed, --title-draws, --keys), read the same way by landscape and
// landscape-render. Pure functions of the arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_script.h"

// The most title draws an option may name.
constexpr int MaxTitleDraws = 1'000'000'000;

// One option a program knows: its name without the dashes, and whether it takes a value.
struct OptionRule {
  std::string_view name;
  bool takes_value;
};

// Takes one option's value (empty for a flag) into the program's options; returns the one
// line naming what is wrong with it, empty when it was good.
using TakeOption = std::function<std::string(std::string_view name, std::string_view value)>;

struct ReadOptions {
  enum class End { Done, ShowHelp, ShowVersion, Fail };
  End end = End::Fail;
  std::string error;  // one line naming the problem, for Fail
};

// Reads the arguments after the program name in order, handing each known option to `take`.
// It stops at the first problem, or at --help (also -h) or --version, which win over what
// follows them; a value of its own (`--name=value`) or the next argument is an option's
// value, so `--keys --help` gives keys.
ReadOptions ReadCommandLine(const std::vector<std::string_view>& arguments,
                            std::span<const OptionRule> rules, const TakeOption& take);

// A decimal number without sign or spaces, 0 ... max.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max);
struct NumberOption {
  uint64_t value = 0;
  std::string error;  // empty when the text was a number min ... max
};
// The value of option `name`: a decimal number min ... max.
NumberOption ParseNumberOption(std::string_view name, std::string_view text, uint64_t min,
                               uint64_t max);

// --seed N: 0 ... 4294967295.
NumberOption ParseSeedOption(std::string_view text);
// --title-draws N: 1 ... MaxTitleDraws.
NumberOption ParseTitleDrawsOption(std::string_view text);
// --keys KEYS: at least one key in the key script syntax.
ParsedKeys ParseKeysOption(std::string_view text);
