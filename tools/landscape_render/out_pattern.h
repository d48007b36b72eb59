// The --out pattern: file names numbered with one printf-style integer conversion. The
// pattern is user input, so it is parsed and expanded here and never handed to printf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OutPattern {
  std::string before;  // the text before the conversion (all of it without one), "%%" made "%"
  std::string after;   // the text after the conversion
  bool has_number = false;
  bool left_justify = false;  // '-'
  bool zero_pad = false;      // '0'
  bool plus_sign = false;     // '+'
  bool space_sign = false;    // ' '
  int width = 0;
};

// The longest field width accepted: no file name part is longer.
constexpr int MaxOutWidth = 255;

struct ParsedOutPattern {
  std::optional<OutPattern> pattern;
  std::string error;
};

// Accepts "%%" and at most one conversion %[flags][width]d or %[flags][width]i with the
// flags '-', '0', '+' and ' '; anything else after a '%' is an error.
ParsedOutPattern ParseOutPattern(std::string_view text);
// The file name of picture or seed `number`, as printf would write it.
std::string OutFileName(const OutPattern& pattern, int64_t number);
