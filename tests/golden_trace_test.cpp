/*
 * Pins the exact text LineDiff returns, through a table of small inputs at the default context,
 * and checks that MatchesGoldenTrace fails with a usable hint when the file is missing.
 */
#include "tests/golden_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(LineDiffTest, MarksChangesWithTheirContextAndWhereTheyStand) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    Lines expected;
    Lines actual;
    std::string diff;
  } cases[] = {
      {"equal", {"a", "b"}, {"a", "b"}, ""},
      {"changed line", {"a", "b", "c"}, {"a", "x", "c"}, "@@ line 1\n a\n-b\n+x\n c\n"},
      {"added at the end", {"a"}, {"a", "b"}, "@@ line 1\n a\n+b\n"},
      {"removed at the start", {"a", "b"}, {"b"}, "@@ line 1\n-a\n b\n"},
      {"from nothing", {}, {"a"}, "@@ line 1\n+a\n"},
      {"two groups apart",
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
       {"0", "2", "3", "4", "5", "6", "7", "8", "X"},
       "@@ line 1\n-1\n+0\n 2\n 3\n@@ line 7\n 7\n 8\n-9\n+X\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineDiff(c.expected, c.actual), c.diff) << c.what;
}

TEST(GoldenTraceTest, MissingFileFailsAndSaysHowToWriteIt) {
  // In rewriting mode the call below would create the missing file and succeed.
  if (std::getenv("LANDSCAPE_UPDATE_GOLDEN") != nullptr) GTEST_SKIP() << "rewriting the corpus";
  const auto result = MatchesGoldenTrace("no such case", {"a"});
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("make golden"), std::string::npos)
      << result.message();
}

}  // namespace
