// Golden traces: the trace lines of a test case kept in a file of their own under
// tests/golden/, compared whole and rewritten by `make golden`.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Whether `lines` equal the lines of tests/golden/<name>.trace; on a difference the
// failure shows a line diff. With LANDSCAPE_UPDATE_GOLDEN set in the environment the file
// is rewritten with `lines` instead, for review with git diff.
::testing::AssertionResult MatchesGoldenTrace(const std::string& name,
                                              const std::vector<std::string>& lines);

// The difference between `expected` and `actual` as lines marked " ", "-" (only in
// expected) and "+" (only in actual), with up to `context` unchanged lines around each
// change and "@@ line N" before each group; empty when they are equal.
std::string LineDiff(const std::vector<std::string>& expected,
                     const std::vector<std::string>& actual, std::size_t context = 2);
