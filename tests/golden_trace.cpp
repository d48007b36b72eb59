// Golden traces: reading, comparing and rewriting the files of tests/golden/.
#include "tests/golden_trace.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// One line of an edit script. The text pointer refers into the vectors given to EditScript, so a
// script must not outlive them.
struct DiffLine {
  char mark;                  // ' ', '-' or '+'
  // For '+', the line of `expected` that the addition goes before: one past the last line when it
  // is appended.
  std::size_t expected_line;  // 1-based line of `expected` this change sits at
  const std::string* text;
};

// The shortest edit from `expected` to `actual`, by their longest common subsequence.
std::vector<DiffLine> EditScript(const std::vector<std::string>& expected,
                                 const std::vector<std::string>& actual) {
  const std::size_t rows = expected.size();
  const std::size_t columns = actual.size();
  // common[i][j]: the longest common subsequence of expected[i..] and actual[j..].
  std::vector<std::vector<std::size_t>> common(rows + 1, std::vector<std::size_t>(columns + 1));
  // Filled from the ends backwards, because each cell reads the row below and the column to the
  // right; the extra last row and column stay zero.
  for (std::size_t i = rows; i-- > 0;) {
    for (std::size_t j = columns; j-- > 0;) {
      common[i][j] = expected[i] == actual[j] ? common[i + 1][j + 1] + 1
                                              : std::max(common[i + 1][j], common[i][j + 1]);
    }
  }
  std::vector<DiffLine> script;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < rows || j < columns) {
    if (i < rows && j < columns && expected[i] == actual[j]) {
      script.push_back({' ', i + 1, &expected[i]});
      ++i;
      // On a tie the removal goes first, so a changed line reads as '-' then '+': from a,b,c to
      // a,x,c, both neighbours hold 1 at b against x, giving -b, +x. Testing j == columns first
      // keeps the lookup at j + 1 inside the table.
      ++j;
    } else if (i < rows && (j == columns || common[i + 1][j] >= common[i][j + 1])) {
      script.push_back({'-', i + 1, &expected[i]});
      ++i;
    } else {
      script.push_back({'+', i + 1, &actual[j]});
      ++j;
    }
  }
  return script;
}

std::string GoldenPath(const std::string& name) {
  return std::string(LANDSCAPE_GOLDEN_DIR) + "/" + name + ".trace";
}

// Appends to `lines` without clearing it; false means that the file could not be opened, while an
// empty file gives true and no lines.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::ifstream file(path);
  if (!file) return false;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return true;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::trunc);
  for (const auto& line : lines) file << line << '\n';
  return static_cast<bool>(file);
}

}  // namespace

std::string LineDiff(const std::vector<std::string>& expected,
                     const std::vector<std::string>& actual, std::size_t context) {
  const std::vector<DiffLine> script = EditScript(expected, actual);
  std::vector<bool> shown(script.size(), false);
  for (std::size_t k = 0; k < script.size(); ++k) {
    if (script[k].mark == ' ') continue;
    // The comparison keeps the unsigned subtraction from wrapping near the start. Windows that
    // overlap or touch merge into one group: with context 2, changes at 2 and 7 show 0 to 4 and 5
    // to 9 under one header.
    const std::size_t first = k > context ? k - context : 0;
    const std::size_t last = std::min(script.size() - 1, k + context);
    std::fill(shown.begin() + static_cast<long>(first), shown.begin() + static_cast<long>(last) + 1,
              true);
  }
  std::ostringstream diff;
  for (std::size_t k = 0; k < script.size(); ++k) {
    if (!shown[k]) continue;
    // The number is that of the group's first shown line, which may be context and not the change
    // itself.
    if (k == 0 || !shown[k - 1]) diff << "@@ line " << script[k].expected_line << '\n';
    diff << script[k].mark << *script[k].text << '\n';
  }
  return diff.str();
}

::testing::AssertionResult MatchesGoldenTrace(const std::string& name,
                                              const std::vector<std::string>& lines) {
  const std::string path = GoldenPath(name);
  // Only the variable's presence counts, so even an empty value rewrites the file, and the case
  // then passes without a comparison.
  if (std::getenv("LANDSCAPE_UPDATE_GOLDEN") != nullptr) {
    if (!WriteLines(path, lines)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  std::vector<std::string> golden;
  if (!ReadLines(path, golden)) {
    return ::testing::AssertionFailure()
           << "no golden trace " << path << " (make golden writes it)";
  }
  if (golden == lines) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the trace differs from " << path << " (- golden, + now; make golden rewrites it):\n"
         << LineDiff(golden, lines);
}
