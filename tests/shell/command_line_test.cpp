/*
 * Checks the general option reader and the number parser with tables of inputs and the results
 * they must give. Argument lists go through ReadWithRules, which hands fixed rules and a recording
 * callback to ReadCommandLine, so a case can compare how the reading ended, what was taken before
 * that and the error text. ParseNumberOption is tested apart, from a text and two bounds.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using End = ReadOptions::End;

// Reads with one option of a value and one flag; the options taken, as "name=value;".
struct Read {
  ReadOptions read;
  std::string taken;
};

Read ReadWithRules(const std::vector<std::string_view>& arguments) {
  constexpr OptionRule Rules[] = {{"size", true}, {"quiet", false}};
  Read result;
  // The returned text is the verdict: empty accepts the option, anything else ends the reading
  // with that text as the error. Returning before the append keeps a refused option out of
  // `taken`.
  auto take = [&](std::string_view name, std::string_view value) -> std::string {
    if (value == "bad") return "bad " + std::string(name);
    result.taken += std::string(name) + "=" + std::string(value) + ";";
    return {};
  };
  result.read = ReadCommandLine(arguments, Rules, take);
  return result;
}

TEST(CommandLineTest, ReadsOptionsInOrderAndStopsAtTheFirstProblem) {
  struct Case {
    // An option with a value takes the next argument even if it looks like an option: --size
    // --help gives "size=--help;" and shows no help. Otherwise --help ends the reading at once, so
    // a later --bogus goes unreported.
    std::vector<std::string_view> arguments;
    End end;
    std::string taken;
    std::string error;
  } cases[] = {
      {{}, End::Done, "", ""},
      {{"--size", "3", "--quiet", "--size=--quiet"}, End::Done, "size=3;quiet=;size=--quiet;", ""},
      {{"--size", "--help"}, End::Done, "size=--help;", ""},
      {{"--size="}, End::Done, "size=;", ""},
      {{"--quiet", "--help", "--bogus"}, End::ShowHelp, "quiet=;", ""},
      {{"-h"}, End::ShowHelp, "", ""},
      {{"--version", "--help"}, End::ShowVersion, "", ""},
      {{"--quiet=yes"}, End::Fail, "", "--quiet takes no value"},
      {{"--quiet", "--size"}, End::Fail, "quiet=;", "--size needs a value"},
      {{"--sizes", "3"}, End::Fail, "", "unknown option '--sizes' (see --help)"},
      {{"--version=1"}, End::Fail, "", "unknown option '--version' (see --help)"},
      {{"size"}, End::Fail, "", "unexpected argument 'size' (see --help)"},
      {{"-q"}, End::Fail, "", "unexpected argument '-q' (see --help)"},
      {{"--size", "bad", "--help"}, End::Fail, "", "bad size"},
  };
  for (const Case& c : cases) {
    Read result = ReadWithRules(c.arguments);
    std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(result.read.end, c.end) << shown;
    EXPECT_EQ(result.taken, c.taken) << shown;
    EXPECT_EQ(result.read.error, c.error) << shown;
  }
}

TEST(CommandLineTest, NumbersAreDecimalsWithinTheirBounds) {
  struct Case {
    std::string_view text;
    // Both bounds are inclusive. The twenty nines exceed 64 bits and must be refused, not wrapped,
    // even with UINT64_MAX as the upper bound.
    uint64_t min, max;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0, 9, 0},
      {"9", 0, 9, 9},
      {"007", 0, 9, 7},
      {"10", 0, 9, std::nullopt},
      {"0", 1, 9, std::nullopt},
      {"", 0, 9, std::nullopt},
      {"+1", 0, 9, std::nullopt},
      {"-1", 0, 9, std::nullopt},
      {" 1", 0, 9, std::nullopt},
      {"1 ", 0, 9, std::nullopt},
      {"0x1", 0, 9, std::nullopt},
      {"99999999999999999999", 0, UINT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) {
    NumberOption number = ParseNumberOption("n", c.text, c.min, c.max);
    // An empty error marks success.
    if (c.value) {
      EXPECT_EQ(number.value, *c.value) << c.text;
      EXPECT_EQ(number.error, "") << c.text;
    } else {
      EXPECT_EQ(number.error, "--n needs a number from " + std::to_string(c.min) + " to " +
                                  std::to_string(c.max) + ", not '" + std::string(c.text) + "'")
          << c.text;
    }
  }
}

}  // namespace
