// The browser page's address: a link names the seed, the title's draws and the keys of a
// run (in landscape-render's key syntax), so that opening it shows that run's picture again.
// Pure functions of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_script.h"

// The most title draws a link may name, as many as landscape-render takes.
constexpr int MaxLinkTitleDraws = 1'000'000'000;

struct PageRun {
  std::optional<uint32_t> seed;  // none: from the time of day
  int title_draws = 1;           // how many values the title draws before the first key
  std::vector<KeyStroke> keys;   // typed for the user, the title's key first
  std::string error;             // empty when the address was valid; then nothing is used
};

// Reads `seed`, `title-draws` and `keys` from the query part of an address (with or without
// its leading '?'); other names are left to the page. A bad value gives an error and an
// otherwise empty run.
PageRun ParsePageQuery(std::string_view query);

// The query ("?seed=...") of a link to the picture shown after these keys; the keys are
// left out when there are none.
std::string PageQuery(uint32_t seed, uint64_t title_draws, std::string_view spelled_keys);

// Percent-decoding of one name or value ('+' is a space); nullopt for a broken escape.
std::optional<std::string> DecodeQueryComponent(std::string_view text);
// Percent-encoding of everything but letters, digits and - _ . ~
std::string EncodeQueryComponent(std::string_view text);
