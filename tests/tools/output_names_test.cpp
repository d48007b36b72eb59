#include "tools/landscape_render/output_names.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Every name a pattern makes is read back as its number; the pattern's formats are fixed
// literals, so printf may make the names.
TEST(OutputNamesTest, EveryNameOfAPatternIsReadBackAsItsNumber) {
  const char* formats[] = {"landscape-%03d.png", "p%d",   "%-5d|.png",  "%+d.png", "% d.png",
                           "%05i.png",           "%-05d", "dir/%d.png", "%+ 4d",   "x%d%d"};
  for (const char* format : formats) {
    ParsedOutPattern parsed = ParseOutPattern(format);
    if (!parsed.pattern) continue;  // two conversions: refused by the parser
    for (int number : {0, 1, 7, 42, 123, 12345, 2147483647}) {
      char name[64];
      std::snprintf(name, sizeof name, format, number);
      std::string entry = name;
      entry = entry.substr(entry.rfind('/') + 1);
      EXPECT_EQ(NumberOfEntry(*parsed.pattern, entry), number) << format << " " << entry;
    }
  }
}

TEST(OutputNamesTest, OtherEntriesAreNoNumberOfThePattern) {
  struct Case {
    const char* pattern;
    const char* entry;
  } cases[] = {
      {"p-%03d.png", "p-7.png"},     // not padded as the pattern pads
      {"p-%03d.png", "p-0007.png"},  // padded more
      {"p-%03d.png", "p-.png"},     {"p-%03d.png", "p-abc.png"},
      {"p-%03d.png", "q-007.png"},  {"p-%03d.png", "p-007.jpg"},
      {"p-%d.png", "p--1.png"},     {"p-%d.png", "p-+1.png"},
      {"p-%d.png", "p- 1.png"},     {"p-%d.png", "p-1 .png"},
      {"p.png", "p.png"},           {"p-%d.png", "p-99999999999999999999.png"},
  };
  for (const Case& c : cases) {
    ParsedOutPattern parsed = ParseOutPattern(c.pattern);
    ASSERT_TRUE(parsed.pattern) << c.pattern;
    EXPECT_EQ(NumberOfEntry(*parsed.pattern, c.entry), std::nullopt) << c.pattern << " " << c.entry;
  }
}

}  // namespace
