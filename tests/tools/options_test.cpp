/*
 * Checks how a list of arguments becomes an action with options, or an error, without running the
 * program. A test parses a list and looks at the action first, because the options are of use only
 * when it is Render; a failed parse is printed with its error text. Keys are compared as the codes
 * they give and file names as the names a pattern makes, so the tests do not depend on how either
 * is stored.
 */
#include "tools/landscape_render/options.h"

#include <gtest/gtest.h>

namespace {

using Action = ParsedCommandLine::Action;

// The named parameter type lets the tests pass braced lists, the empty one included.
ParsedCommandLine Parse(const std::vector<std::string_view>& arguments) {
  return ParseCommandLine(arguments);
}

TEST(OptionsTest, DefaultsRenderOnePictureFromTheClock) {
  ParsedCommandLine parsed = Parse({});
  ASSERT_EQ(parsed.action, Action::Render) << parsed.error;
  const RenderOptions& options = parsed.options;
  EXPECT_FALSE(options.seed);
  EXPECT_EQ(KeyCodes(options.keys), (std::vector<uint8_t>{'x', 27}));
  EXPECT_EQ(options.title_draws, 1);
  // The default pattern pads to three digits, so 7 becomes 007.
  EXPECT_EQ(OutFileName(options.out, 7), "landscape-007.png");
  EXPECT_FALSE(options.trace_file);
}

TEST(OptionsTest, ValuesComeSeparateOrAfterAnEqualsSign) {
  ParsedCommandLine parsed = Parse({"--seed", "4294967295", "--title-draws=5", "--out=a%d.png",
                                    "--trace", "t.txt", "--count=3"});
  ASSERT_EQ(parsed.action, Action::Render) << parsed.error;
  // The largest value 32 bits hold, so this is the upper end of the accepted seeds.
  EXPECT_EQ(parsed.options.seed, 4294967295u);
  EXPECT_EQ(parsed.options.title_draws, 5);
  EXPECT_EQ(OutFileName(parsed.options.out, 2), "a2.png");
  EXPECT_EQ(parsed.options.trace_file, "t.txt");
  // A count is turned into keys: 3 becomes three times x, one for each picture, and then Esc (27).
  EXPECT_EQ(KeyCodes(parsed.options.keys), (std::vector<uint8_t>{'x', 'x', 'x', 27}));
  EXPECT_EQ(CountShownPictures(KeyCodes(parsed.options.keys)), 3);
}

TEST(OptionsTest, LastValueOfARepeatedOptionCounts) {
  ParsedCommandLine parsed = Parse({"--seed=1", "--seed", "0", "--keys", "a", "--keys=b<F1>"});
  ASSERT_EQ(parsed.action, Action::Render) << parsed.error;
  EXPECT_EQ(parsed.options.seed, 0u);
  // F1 has no character and gives two codes, 0 and then 59. Nothing is left of the earlier value
  // "a": a repeated option replaces and does not append.
  EXPECT_EQ(KeyCodes(parsed.options.keys), (std::vector<uint8_t>{'b', 0, 59}));
}

TEST(OptionsTest, SeedRangeGivesItsEndsAndAOneSeedRangeMayNameOneFile) {
  struct Case {
    std::vector<std::string_view> arguments;
    uint32_t first;
    // Empty for a single seed. A later --seed must clear it too: "1-5" and then "7" leaves first
    // at 7 and no last seed.
    std::optional<uint32_t> last;
    // 0 stands for no --jobs given.
    int jobs;
  } cases[] = {
      {{"--seed", "3-9"}, 3, 9u, 0},
      {{"--seed=0-999999", "--jobs", "15"}, 0, 999999u, 15},
      {{"--seed", "4294967295-4294967295", "--out", "one.png"}, 4294967295u, 4294967295u, 0},
      {{"--seed", "1-5", "--seed", "7"}, 7, std::nullopt, 0},
      {{"--seed", "5", "--jobs=1024"}, 5, std::nullopt, 1024},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = Parse(c.arguments);
    std::string shown = testing::PrintToString(c.arguments);
    ASSERT_EQ(parsed.action, Action::Render) << shown << parsed.error;
    EXPECT_EQ(parsed.options.seed, c.first) << shown;
    EXPECT_EQ(parsed.options.last_seed, c.last) << shown;
    EXPECT_EQ(parsed.options.jobs, c.jobs) << shown;
  }
}

TEST(OptionsTest, PatternWithoutNumberServesOnePicture) {
  EXPECT_EQ(Parse({"--out", "wallpaper.png"}).action, Action::Render);
  // Two keys before Esc show two pictures, which one fixed name cannot hold. In the next line the
  // keys after Esc are never reached, so one picture is shown and the name will do.
  EXPECT_EQ(Parse({"--out", "wallpaper.png", "--keys", "xx<Esc>"}).action, Action::Fail);
  EXPECT_EQ(Parse({"--out", "wallpaper.png", "--keys", "x<Esc>xx"}).action, Action::Render);
}

// The files are PNG: a name of another image format's extension would mislead every program
// that opens it by its name. Any other name is taken as it is.
TEST(OptionsTest, OutNamesOfAnotherImageFormatAreRefused) {
  // The last extension decides, in upper or lower case: x.png.Gif is refused and x.jpg.png
  // accepted. A dot in a folder's name does not count, nor does a name that is "jpg" with no dot.
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;  // empty: accepted
  } cases[] = {
      {{"--out", "x.jpg"},
       "--out 'x.jpg' has the extension of another image format (.jpg): the files are PNG"},
      {{"--out", "wall-%04d.JPEG", "--count", "2"}, "(.JPEG)"},
      {{"--out", "pictures/x.png.Gif"}, "(.Gif)"},
      {{"--seed", "1-9", "--out", "s-%d.webp"}, "(.webp)"},
      {{"--out", "x.tiff"}, "(.tiff)"},
      {{"--out", "x.qoi"}, "(.qoi)"},
      {{"--out", "x.png"}, ""},
      {{"--out", "x.PNG"}, ""},
      {{"--out", "wallpaper"}, ""},
      {{"--out", "x.jpg.png"}, ""},
      {{"--out", "x.txt"}, ""},
      {{"--out", "jpg"}, ""},
      {{"--out", "x.jpgx"}, ""},
      {{"--out", "photos.jpg/x.png"}, ""},
      {{"--out", "p.%d", "--count", "2"}, ""},
      {{"--out", "-"}, ""},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = Parse(c.arguments);
    std::string shown = testing::PrintToString(c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(parsed.action, Action::Render) << shown << parsed.error;
      // An accepted name has no error text to look at.
      continue;
    }
    EXPECT_EQ(parsed.action, Action::Fail) << shown;
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << parsed.error;
  }
}

TEST(OptionsTest, HelpWinsOverTheOtherOptions) {
  EXPECT_EQ(Parse({"--seed", "1", "--help"}).action, Action::ShowHelp);
  // Reading stops at -h, so the unknown option after it is not reported.
  EXPECT_EQ(Parse({"-h", "--bogus"}).action, Action::ShowHelp);
  std::string_view help = HelpText();
  for (std::string_view option :
       {"--seed", "--seed A-B", "--jobs", "--count", "--keys", "--title-draws", "--out", "--trace",
        "--version", "<Lt>", "<PgDn>"}) {
    EXPECT_NE(help.find(option), std::string_view::npos) << option;
  }
}

TEST(OptionsTest, VersionAnswersLikeHelp) {
  struct Case {
    std::vector<std::string_view> arguments;
    // The first of --help and --version wins and what follows is not judged, as the unknown option
    // in the second case shows. An option that takes a value takes the next argument whatever it
    // looks like, so --version after --out is a file name.
    Action action;
  } cases[] = {
      {{"--version"}, Action::ShowVersion},
      {{"--seed", "1", "--version", "--bogus"}, Action::ShowVersion},
      {{"--help", "--version"}, Action::ShowHelp},
      {{"--version", "--help"}, Action::ShowVersion},
      {{"--out", "--version"}, Action::Render},  // the value of --out
      {{"--version=1"}, Action::Fail},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view argument : c.arguments) shown += std::string(argument) + " ";
    EXPECT_EQ(Parse(c.arguments).action, c.action) << shown;
  }
}

}  // namespace
