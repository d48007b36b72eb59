/*
 * Splits the text at its first point, checks that both parts hold only digits, adds them up as
 * seconds and rounds to milliseconds before the range check.
 */
#include "platform/slideshow.h"

#include <cmath>

std::optional<int> ParseEveryMs(std::string_view text) {
  std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  // "5." and ".5" pass, "." alone does not.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(whole) || !digits(fraction) || whole.size() > 9) return std::nullopt;
  double seconds = 0;
  for (char digit : whole) seconds = seconds * 10 + (digit - '0');
  double unit = 0.1;
  for (char digit : fraction) {
    seconds += (digit - '0') * unit;
    unit /= 10;
  }
  // 0.4996 rounds to 500 and is accepted.
  double ms = std::round(seconds * 1000);
  if (ms < MinEveryMs || ms > MaxEveryMs) return std::nullopt;
  return static_cast<int>(ms);
}
