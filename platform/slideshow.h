// The slideshow's interval as landscape's --every and the page's ?every= give it: seconds,
// read by one pure function.
#pragma once

#include <optional>
#include <string_view>

// The shortest and longest interval, in milliseconds.
constexpr int MinEveryMs = 500;
constexpr int MaxEveryMs = 86'400'000;

// SECONDS: digits with an optional decimal fraction, MinEveryMs ... MaxEveryMs, in whole
// milliseconds; nullopt for anything else.
std::optional<int> ParseEveryMs(std::string_view text);
