#include "shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using End = ReadOptions::End;

TEST(LandscapeOptionsTest, GoodCommandLinesNameTheStartingPicture) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<uint32_t> seed;
    int title_draws;
    std::vector<uint8_t> codes;
  } cases[] = {
      {{}, std::nullopt, 1, {}},
      {{"--seed", "0"}, 0u, 1, {}},
      {{"--seed=4294967295"}, 4294967295u, 1, {}},
      {{"--keys", "x"}, std::nullopt, 1, {'x'}},
      {{"--seed", "1234", "--title-draws", "41", "--keys", "xccc"},
       1234u,
       41,
       {'x', 'c', 'c', 'c'}},
      {{"--keys=<F1>c", "--title-draws=1000000000"}, std::nullopt, 1'000'000'000, {0, 59, 'c'}},
      {{"--seed", "5", "--seed", "6", "--keys", "<Bogus>", "--keys", "<Esc>"}, 6u, 1, {27}},
  };
  for (const Case& c : cases) {
    LandscapeCommandLine parsed = ParseLandscapeCommandLine(c.arguments);
    std::string shown = testing::PrintToString(c.arguments);
    ASSERT_EQ(parsed.end, End::Done) << shown << parsed.error;
    EXPECT_EQ(parsed.options.seed, c.seed) << shown;
    EXPECT_EQ(parsed.options.title_draws, c.title_draws) << shown;
    EXPECT_EQ(KeyCodes(parsed.options.keys), c.codes) << shown;
  }
}

TEST(LandscapeOptionsTest, BadCommandLinesSayWhatIsWrongInOneLine) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  } cases[] = {
      {{"5"}, "unexpected argument '5' (see --help)"},
      {{"-x"}, "unexpected argument '-x' (see --help)"},
      {{"--every", "3"}, "unknown option '--every' (see --help)"},
      {{"--seed"}, "--seed needs a value"},
      {{"--seed", "abc"}, "--seed needs a number from 0 to 4294967295, not 'abc'"},
      {{"--seed", "4294967296"}, "--seed needs a number from 0 to 4294967295, not '4294967296'"},
      {{"--seed", "3-9"}, "--seed needs a number from 0 to 4294967295, not '3-9'"},
      {{"--title-draws", "0", "--keys", "x"},
       "--title-draws needs a number from 1 to 1000000000, not '0'"},
      {{"--title-draws", "2"}, "--title-draws needs --keys"},
      {{"--keys", ""}, "--keys needs at least one key"},
      {{"--count", "2"}, "unknown option '--count' (see --help)"},
  };
  for (const Case& c : cases) {
    LandscapeCommandLine parsed = ParseLandscapeCommandLine(c.arguments);
    std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.end, End::Fail) << shown;
    EXPECT_EQ(parsed.error, c.error) << shown;
  }
  // The key syntax's own errors are landscape-render's.
  EXPECT_EQ(ParseLandscapeCommandLine({"--keys", "x<Bogus>"}).error,
            ParseKeysOption("x<Bogus>").error);
  EXPECT_NE(ParseKeysOption("x<Bogus>").error, "");
}

TEST(LandscapeOptionsTest, HelpNamesEveryOptionAndFitsEightyColumns) {
  EXPECT_EQ(ParseLandscapeCommandLine({"--keys", "x", "--help", "5"}).end, End::ShowHelp);
  EXPECT_EQ(ParseLandscapeCommandLine({"--version"}).end, End::ShowVersion);
  std::string_view help = LandscapeHelpText();
  for (std::string_view option : {"--seed", "--title-draws", "--keys", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string_view::npos) << option;
  }
  for (std::size_t start = 0; start < help.size();) {
    std::size_t end = help.find('\n', start);
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
