/*
 * Reads a command line in one pass from left to right: an argument is matched against the caller's
 * rules, its value is found, and name and value go to the caller's callback. Text returned by the
 * callback ends the pass as a failure, so options before the bad one have already been taken by
 * then. The number and key parsers further down suit such a callback: they hand a problem back as
 * text beside the result and print nothing.
 */
#include "shell/command_line.h"

#include <algorithm>
#include <charconv>

#include "platform/quoting.h"

namespace {

// The result points into the caller's rules and is null when no name is equal; a shortened name
// finds nothing.
const OptionRule* FindRule(std::span<const OptionRule> rules, std::string_view name) {
  auto found = std::find_if(rules.begin(), rules.end(),
                            [name](const OptionRule& rule) { return rule.name == name; });
  return found == rules.end() ? nullptr : &*found;
}

ReadOptions Fail(std::string error) {
  return ReadOptions{ReadOptions::End::Fail, std::move(error)};
}

// "--name needs a number from MIN to MAX, not 'TEXT'" (TEXT quoted for the terminal).
std::string NumberRangeError(std::string_view name, std::string_view text, uint64_t min,
                             uint64_t max) {
  return "--" + std::string(name) + " needs a number from " + std::to_string(min) + " to " +
         std::to_string(max) + ", not " + QuotedForMessage(text);
}

}  // namespace

ReadOptions ReadCommandLine(const std::vector<std::string_view>& arguments,
                            std::span<const OptionRule> rules, const TakeOption& take) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h")
      return ReadOptions{ReadOptions::End::ShowHelp, {}};
    if (argument == "--version") return ReadOptions{ReadOptions::End::ShowVersion, {}};
    if (!argument.starts_with("--")) {
      return Fail("unexpected argument " + QuotedForMessage(argument) + " (see --help)");
    }
    std::string_view name = argument.substr(2);
    std::optional<std::string_view> value;
    // Splits at the first '=' only: --keys=a=b gives the value a=b, and --keys= gives an empty
    // value that still counts as given.
    if (auto equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const OptionRule* rule = FindRule(rules, name);
    if (rule == nullptr) {
      return Fail("unknown option " + QuotedForMessage("--" + std::string(name)) + " (see --help)");
    }
    if (!rule->takes_value && value) return Fail("--" + std::string(name) + " takes no value");
    if (rule->takes_value && !value) {
      if (i + 1 == arguments.size()) return Fail("--" + std::string(name) + " needs a value");
      // Moving i on keeps the loop from reading the value again as an option; the test above keeps
      // i inside the list.
      value = arguments[++i];
    }
    std::string error = take(name, value.value_or(std::string_view{}));
    if (!error.empty()) return Fail(std::move(error));
  }
  return ReadOptions{ReadOptions::End::Done, {}};
}

std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) {
  uint64_t value = 0;
  // from_chars stops at the first character that is no digit, so 12x yields 12 and only the test
  // of end refuses it; a number past 64 bits sets error instead of wrapping.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

NumberOption ParseNumberOption(std::string_view name, std::string_view text, uint64_t min,
                               uint64_t max) {
  auto number = ParseDecimal(text, max);
  // ParseDecimal knows only the upper bound; a 0 for --title-draws parses and is refused here.
  if (!number || *number < min) return NumberOption{0, NumberRangeError(name, text, min, max)};
  return NumberOption{*number, {}};
}

NumberOption ParseSeedOption(std::string_view text) {
  return ParseNumberOption("seed", text, 0, UINT32_MAX);
}

NumberOption ParseTitleDrawsOption(std::string_view text) {
  return ParseNumberOption("title-draws", text, 1, MaxTitleDraws);
}

ParsedKeys ParseKeysOption(std::string_view text) {
  ParsedKeys keys = ParseKeys(text);
  // --help lists the key names; a page shows the syntax's errors without this hint.
  if (!keys.error.empty()) keys.error += " (see --help)";
  if (keys.error.empty() && keys.keys.empty()) keys.error = "--keys needs at least one key";
  return keys;
}
