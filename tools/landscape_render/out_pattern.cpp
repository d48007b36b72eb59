/*
 * Splits a printf-style pattern for output names into its parts and later joins those parts with a
 * number into a file name. ParseOutPattern walks the text once, collecting the literal text on
 * either side of the conversion, and OutFileName does the formatting by hand from the stored flags
 * and width. A pattern without a conversion is accepted and gives the same name for every number.
 */
#include "tools/landscape_render/out_pattern.h"

#include <string_view>

namespace {

constexpr std::string_view Flags = "-0+ ";

ParsedOutPattern Fail(std::string error) {
  return {std::nullopt, std::move(error)};
}

}  // namespace

ParsedOutPattern ParseOutPattern(std::string_view text) {
  if (text.empty()) return Fail("the --out pattern is empty");
  OutPattern pattern;
  std::string* literal = &pattern.before;
  for (std::size_t position = 0; position < text.size(); ++position) {
    if (text[position] != '%') {
      literal->push_back(text[position]);
      continue;
    }
    ++position;
    if (position < text.size() && text[position] == '%') {
      literal->push_back('%');
      continue;
    }
    if (pattern.has_number) return Fail("the --out pattern has more than one conversion");
    // A leading 0 is taken here as a flag, so in %05d the width loop sees only the 5.
    for (; position < text.size() && Flags.find(text[position]) != std::string_view::npos;
         ++position) {
      pattern.left_justify |= text[position] == '-';
      pattern.zero_pad |= text[position] == '0';
      pattern.plus_sign |= text[position] == '+';
      pattern.space_sign |= text[position] == ' ';
    }
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
      // Checking after each digit keeps the product small: from at most 255 it can reach 2559, so
      // a long run of digits cannot overflow.
      pattern.width = pattern.width * 10 + (text[position] - '0');
      if (pattern.width > MaxOutWidth) {
        return Fail("the field width in the --out pattern is larger than " +
                    std::to_string(MaxOutWidth));
      }
    }
    if (position == text.size() || (text[position] != 'd' && text[position] != 'i')) {
      return Fail("the --out pattern may hold only %d (with flags - 0 + space and a width) and %%");
    }
    pattern.has_number = true;
    literal = &pattern.after;
  }
  return {pattern, {}};
}

std::string OutFileName(const OutPattern& pattern, int64_t number) {
  if (!pattern.has_number) return pattern.before;
  std::string digits = std::to_string(number);
  std::string sign = pattern.plus_sign ? "+" : pattern.space_sign ? " " : "";
  std::string field = sign + digits;
  std::size_t width = static_cast<std::size_t>(pattern.width);
  if (field.size() < width) {
    std::size_t padding = width - field.size();
    if (pattern.left_justify) {
      field.append(padding, ' ');
    } else if (pattern.zero_pad) {
      // Zeros go between sign and digits: %+05d with 42 gives +0042.
      field = sign + std::string(padding, '0') + digits;
    } else {
      field.insert(0, padding, ' ');
    }
  }
  return pattern.before + field + pattern.after;
}
