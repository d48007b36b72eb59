/*
 * Checks the output name pattern, a small part of printf's format language, by comparing the names
 * it gives with what snprintf writes. Further tests cover patterns without a number and those that
 * must be refused with a fitting message.
 */
#include "tools/landscape_render/out_pattern.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The test's formats are fixed literals, so printf may serve as the reference.
TEST(OutPatternTest, NamesAreWhatPrintfWrites) {
  // Where flags clash, printf's rules hold: for 7, "%-05d" ignores the zero and pads with blanks
  // on the right, and "%+ 4d" prefers the plus, giving two blanks and +7.
  const char* formats[] = {
      "landscape-%03d.png", "p%d",        "%-5d|.png", "%+d.png", "% d.png", "%05i.png", "%-05d",
      "100%%-%d.png",       "dir/%%%d%%", "%+ 4d",     "%0-3d"};
  for (const char* format : formats) {
    ParsedOutPattern parsed = ParseOutPattern(format);
    ASSERT_TRUE(parsed.pattern) << format << ": " << parsed.error;
    for (int number : {1, 7, 42, 123, 12345}) {
      // The longest name here is landscape-12345.png, 19 characters, so nothing is cut off.
      char expected[64];
      std::snprintf(expected, sizeof expected, format, number);
      EXPECT_EQ(OutFileName(*parsed.pattern, number), expected) << format << " " << number;
    }
  }
}

TEST(OutPatternTest, PatternWithoutConversionIsOneName) {
  ParsedOutPattern parsed = ParseOutPattern("wall%%paper.png");
  ASSERT_TRUE(parsed.pattern);
  // A doubled percent sign is plain text, so the number passed in changes nothing.
  EXPECT_FALSE(parsed.pattern->has_number);
  EXPECT_EQ(OutFileName(*parsed.pattern, 1), "wall%paper.png");
  EXPECT_EQ(OutFileName(*parsed.pattern, 2), "wall%paper.png");
}

TEST(OutPatternTest, OtherConversionsAreRefused) {
  struct Case {
    const char* pattern;
    // Only this part of the message is looked for, so the rest can be reworded.
    const char* error_part;
  } cases[] = {
      {"", "empty"},
      {"p-%d-%d.png", "more than one"},
      {"p-%s.png", "only %d"},
      {"p-%n.png", "only %d"},
      {"p-%ld.png", "only %d"},
      {"p-%.3d.png", "only %d"},
      {"p-%*d.png", "only %d"},
      {"p-%#d.png", "only %d"},
      {"p-%u.png", "only %d"},
      {"p-%", "only %d"},
      {"p-%05", "only %d"},
      {"p-%256d", "larger than 255"},
      {"p-%99999999999999999999d", "larger than 255"},
  };
  for (const Case& c : cases) {
    ParsedOutPattern parsed = ParseOutPattern(c.pattern);
    EXPECT_FALSE(parsed.pattern) << c.pattern;
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos)
        << c.pattern << ": " << parsed.error;
  }
  // 255 is the largest width accepted; 256 above is the first refused.
  EXPECT_TRUE(ParseOutPattern("p-%255d").pattern);
}

}  // namespace
