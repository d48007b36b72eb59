/*
 * Checks how ParseLandscapeCommandLine turns a list of arguments into options, a one-line error,
 * or a request for help or the version. The table tests parse each row, check the way parsing
 * ended, then compare either the option fields or the exact error text; the printed arguments
 * identify a failing row. Rows parsed with ScreensaverWindow as a second argument act as if a
 * screensaver had named its window, and calls without it act as if none had. The tests share no
 * changing state, so rows and tests may be added in any order.
 */
#include "shell/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using End = ReadOptions::End;

// A repeated option takes its last value: --seed 5 then --seed 6 gives 6. The last row also gives
// --keys a value with an unknown key name and then replaces it, and still parses, so only the
// final --keys value is judged.
TEST(LandscapeOptionsTest, GoodCommandLinesNameTheStartingPicture) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Without --seed this stays nullopt, which keeps "no seed chosen" apart from the valid seed 0
    // in the second row.
    std::optional<uint32_t> seed;
    int title_draws;
    // Codes, not keys, are compared because one key can give two codes: <F1>c is two keys but the
    // three codes 0, 59 and 'c'.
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
    // A failed parse ends the whole test here, so the option fields below are compared only after
    // a successful parse.
    ASSERT_EQ(parsed.end, End::Done) << shown << parsed.error;
    EXPECT_EQ(parsed.options.seed, c.seed) << shown;
    EXPECT_EQ(parsed.options.title_draws, c.title_draws) << shown;
    EXPECT_EQ(KeyCodes(parsed.options.keys), c.codes) << shown;
  }
}

// The number must be the whole value and fit its range: 4294967296 is one more than a uint32_t can
// hold, and 3-9 fails although it begins with a digit. The value 2 for --title-draws is in range,
// but needs --keys. As the good command lines also put --title-draws before --keys, that rule can
// be decided only once all arguments are read.
TEST(LandscapeOptionsTest, BadCommandLinesSayWhatIsWrongInOneLine) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  } cases[] = {
      {{"5"}, "unexpected argument '5' (see --help)"},
      {{"-x"}, "unexpected argument '-x' (see --help)"},
      {{"--speed", "3"}, "unknown option '--speed' (see --help)"},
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
  // Guards the comparison above, which would also hold if both errors were empty.
  EXPECT_NE(ParseKeysOption("x<Bogus>").error, "");
}

// XSCREENSAVER_WINDOW's value in these cases.
constexpr std::string_view ScreensaverWindow = "0x123";

// Seconds become whole milliseconds, with a half rounded up: 2.0625 seconds is 2062.5 ms and is
// stored as 2063. The limits of 0.5 and 86400 seconds are themselves accepted.
TEST(LandscapeOptionsTest, UnattendedOptionsTakeTheirValues) {
  using enum ScaleOption;
  struct Case {
    std::vector<std::string_view> arguments;
    // Empty when nothing asks for timed steps, as with --scale alone. Either --root or --window-id
    // supplies 10000 ms by itself, and an explicit --every replaces that default, so --root
    // --every 1 gives 1000.
    std::optional<int> every_ms;
    bool full_screen;
    ScaleOption scaling;
    bool root;
    // Windows are matched by number, not by spelling. ScreensaverWindow is 0x123, which is 256 +
    // 32 + 3 = 291, so --root goes together with --window-id=291 as well as with 0x123.
    std::optional<uint32_t> window_id;
  } cases[] = {
      {{"--every", "10"}, 10'000, false, Default, false, {}},
      {{"--every=0.5"}, 500, false, Default, false, {}},
      {{"--every", "2.0625"}, 2063, false, Default, false, {}},
      {{"--every", ".75"}, 750, false, Default, false, {}},
      {{"--every", "86400"}, 86'400'000, false, Default, false, {}},
      {{"--fullscreen", "--every", "3"}, 3000, true, Default, false, {}},
      {{"--scale", "fit"}, {}, false, Fit, false, {}},
      {{"--scale=integer", "--fullscreen"}, {}, true, Integer, false, {}},
      {{"--root"}, 10'000, false, Default, true, {}},
      {{"--root", "--every", "1"}, 1000, false, Default, true, {}},
      {{"--window-id", "4194311"}, 10'000, false, Default, false, 4194311u},
      {{"--window-id", "0x40000A"}, 10'000, false, Default, false, 0x40000Au},
      {{"--window-id", "0xffffffff", "--scale", "integer"},
       10'000,
       false,
       Integer,
       false,
       0xFFFFFFFFu},
      // As xscreensaver's preview runs a hack: --root and the window it names.
      {{"--root", "--window-id", "0x123"}, 10'000, false, Default, true, 0x123u},
      {{"--window-id=291", "--root"}, 10'000, false, Default, true, 291u},
      // The one-dash forms every screensaver hack takes.
      {{"-root"}, 10'000, false, Default, true, {}},
      {{"-root", "-every", "2"}, 2000, false, Default, true, {}},
      {{"-window-id", "0x40000A", "-every=1.5"}, 1500, false, Default, false, 0x40000Au},
  };
  for (const Case& c : cases) {
    LandscapeCommandLine parsed = ParseLandscapeCommandLine(c.arguments, ScreensaverWindow);
    std::string shown = testing::PrintToString(c.arguments);
    ASSERT_EQ(parsed.end, End::Done) << shown << parsed.error;
    EXPECT_EQ(parsed.options.every_ms, c.every_ms) << shown;
    EXPECT_EQ(parsed.options.full_screen, c.full_screen) << shown;
    EXPECT_EQ(parsed.options.scaling, c.scaling) << shown;
    EXPECT_EQ(parsed.options.root, c.root) << shown;
    EXPECT_EQ(parsed.options.window_id, c.window_id) << shown;
  }
}

// The option needs timed steps, but not a written --every: --root or --window-id is enough,
// because each brings its own 10000 ms. It leaves the interval unchanged, and its place among the
// arguments does not matter.
TEST(LandscapeOptionsTest, RecolourMakesEveryStepOfASlideshowOrScreensaverNewColours) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<int> every_ms;
  } cases[] = {
      {{"--every", "5", "--recolour"}, 5000},
      {{"--recolour", "--every=0.5"}, 500},
      {{"--root", "--recolour"}, 10'000},
      {{"--window-id", "0x123", "--recolour"}, 10'000},
      {{"-root", "-recolour", "-every", "3"}, 3000},
  };
  for (const Case& c : cases) {
    LandscapeCommandLine parsed = ParseLandscapeCommandLine(c.arguments, ScreensaverWindow);
    std::string shown = testing::PrintToString(c.arguments);
    ASSERT_EQ(parsed.end, End::Done) << shown << parsed.error;
    EXPECT_TRUE(parsed.options.recolour) << shown;
    EXPECT_EQ(parsed.options.every_ms, c.every_ms) << shown;
  }
  // Shows that the flag is off unless asked for, so the checks in the loop cannot pass on a
  // default of true.
  EXPECT_FALSE(ParseLandscapeCommandLine({"--every", "5"}).options.recolour);
}

TEST(LandscapeOptionsTest, OneDashFormsAreOnlyTheScreensaverOptionsAndNeverAValue) {
  // The argument after --keys is taken as its value even when it looks like an option. Here -every
  // becomes six typed characters, and no interval is set.
  LandscapeCommandLine keys = ParseLandscapeCommandLine({"--keys", "-every"});
  ASSERT_EQ(keys.end, End::Done) << keys.error;
  EXPECT_EQ(keys.options.keys.size(), 6u);
  EXPECT_FALSE(keys.options.every_ms);
  // Full names with one dash work for --root, --window-id, --every and --recolour in the tables
  // above. Others, such as -fullscreen and -seed, are reported as stray arguments, not as unknown
  // options.
  EXPECT_EQ(ParseLandscapeCommandLine({"-fullscreen"}).error,
            "unexpected argument '-fullscreen' (see --help)");
  EXPECT_EQ(ParseLandscapeCommandLine({"-seed", "5"}).error,
            "unexpected argument '-seed' (see --help)");
}

// Covers malformed values, values out of range and options that exclude each other. A plain value
// appears in simple quotes; one with a control character or an apostrophe switches to the $'...'
// form. There the byte 0x9b becomes the octal escape \233, since 2 * 64 + 3 * 8 + 3 = 155. In that
// row the literal is split after \x9b, because a hex escape would otherwise take in the 3 and 1
// that follow.
TEST(LandscapeOptionsTest, UnattendedOptionsRefuseBadValuesAndCombinations) {
  // These two prefixes hold the fixed part of the message, so a row adds just the quoted value.
  // Changing the wording in the parser means changing it here too.
  const std::string every = "--every needs seconds from 0.5 to 86400, not ";
  const std::string window = "--window-id needs a window number (decimal or 0x hex), not ";
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;
  } cases[] = {
      {{"--every", "0.4"}, every + "'0.4'"},
      {{"--every", "86400.1"}, every + "'86400.1'"},
      {{"--every", "-1"}, every + "'-1'"},
      {{"--every", "1e3"}, every + "'1e3'"},
      {{"--every", "."}, every + "'.'"},
      {{"--every", "1,5"}, every + "'1,5'"},
      {{"--every", ""}, every + "''"},
      {{"--every"}, "--every needs a value"},
      {{"--scale", "2"}, "--scale needs fit or integer, not '2'"},
      {{"--scale", "Fit"}, "--scale needs fit or integer, not 'Fit'"},
      // Values are quoted, their control characters as escapes, never raw to the terminal.
      {{"--every", "\x1b]0;title\a"}, every + "$'\\033]0;title\\a'"},
      {{"--scale", "\x1b[2J"}, "--scale needs fit or integer, not $'\\033[2J'"},
      {{"--window-id",
        "5\n\x9b"
        "31m"},
       window + "$'5\\n\\23331m'"},
      {{"--every", "it's"}, every + "$'it\\'s'"},
      {{"--fullscreen=yes"}, "--fullscreen takes no value"},
      {{"--window-id", "0"}, window + "'0'"},
      {{"--window-id", "0x"}, window + "'0x'"},
      {{"--window-id", "0x100000000"}, window + "'0x100000000'"},
      {{"--window-id", "12ab"}, window + "'12ab'"},
      {{"--root", "--window-id", "5"}, "--root and --window-id cannot go together"},
      {{"--fullscreen", "--root"}, "--fullscreen cannot go with --root or --window-id"},
      {{"--window-id", "0x123", "--fullscreen"},
       "--fullscreen cannot go with --root or --window-id"},
      {{"--display", "Window"}, "--display needs window, terminal or headless, not 'Window'"},
      {{"--display", "\x1b]0;x\a"},
       "--display needs window, terminal or headless, not $'\\033]0;x\\a'"},
      {{"--display"}, "--display needs a value"},
      {{"--root", "--display", "window"}, "--display cannot go with --root or --window-id"},
      {{"--from="}, "--from needs a file name"},
      {{"--from", "p.png", "--seed", "3"}, "--from cannot go with --seed, --title-draws or --keys"},
      {{"--keys", "x", "--from", "p.png"}, "--from cannot go with --seed, --title-draws or --keys"},
      {{"--recolour"}, "--recolour needs --every (or --root, --window-id)"},
      {{"--recolour", "--fullscreen"}, "--recolour needs --every (or --root, --window-id)"},
      {{"--recolour=yes", "--every", "2"}, "--recolour takes no value"},
  };
  for (const Case& c : cases) {
    // With 0x123 as the screensaver's window, --root with --window-id 5 is still refused, because
    // 5 names a different window.
    LandscapeCommandLine parsed = ParseLandscapeCommandLine(c.arguments, ScreensaverWindow);
    std::string shown = testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.end, End::Fail) << shown;
    EXPECT_EQ(parsed.error, c.error) << shown;
  }
  // Without XSCREENSAVER_WINDOW the two never go together.
  EXPECT_EQ(ParseLandscapeCommandLine({"--root", "--window-id", "0x123"}).error,
            "--root and --window-id cannot go together");
}

// Unset is a value of its own, so a caller can tell "no --display given" from a named host. When
// the option is repeated the last one wins: window followed by headless gives Headless.
TEST(LandscapeOptionsTest, DisplayNamesTheHostOrLeavesTheChoiceToTheSession) {
  const struct {
    std::vector<std::string_view> arguments;
    DisplayOption display;
  } cases[] = {
      {{}, DisplayOption::Unset},
      {{"--display", "window"}, DisplayOption::Window},
      {{"--display=terminal"}, DisplayOption::Terminal},
      {{"--display", "window", "--display", "headless"}, DisplayOption::Headless},
  };
  for (const auto& c : cases) {
    LandscapeCommandLine parsed = ParseLandscapeCommandLine(c.arguments);
    EXPECT_EQ(parsed.end, End::Done) << testing::PrintToString(c.arguments);
    EXPECT_EQ(parsed.options.display, c.display) << testing::PrintToString(c.arguments);
  }
}

TEST(LandscapeOptionsTest, HelpNamesEveryOptionAndFitsEightyColumns) {
  // Reading stops at --help: the 5 after it would be an error by itself, yet the result is
  // ShowHelp.
  EXPECT_EQ(ParseLandscapeCommandLine({"--keys", "x", "--help", "5"}).end, End::ShowHelp);
  EXPECT_EQ(ParseLandscapeCommandLine({"--version"}).end, End::ShowVersion);
  std::string_view help = LandscapeHelpText();
  // The last three names are not options but environment variables, which the help must mention as
  // well.
  for (std::string_view option :
       {"--seed", "--title-draws", "--keys", "--every", "--recolour", "--display", "--fullscreen",
        "--scale", "--root", "--window-id", "--from", "--help", "--version", "LANDSCAPE_DISPLAY",
        "LANDSCAPE_COLOURS", "LANDSCAPE_TERMINAL"}) {
    EXPECT_NE(help.find(option), std::string_view::npos) << option;
  }
  // Walks the text line by line, with start on the first character of each line. The text must end
  // with a newline, because the next start is taken from the position of the one just found.
  for (std::size_t start = 0; start < help.size();) {
    std::size_t end = help.find('\n', start);
    // The newline itself is not counted, so a line may hold exactly 80 characters.
    EXPECT_LE(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
