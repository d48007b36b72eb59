/*
 * Converts between a page's query string and the run it describes. ParsePageQuery splits, decodes
 * and checks a query into a PageRun, while PageQuery writes one under the same limits on keys and
 * title draws. PictureFileQuery reaches PageQuery from the texts of a picture file, the kind that
 * PictureTextLines writes. The functions share no state, and bad input comes back as a message or
 * an empty optional.
 */
#include "web/web_page.h"

#include <charconv>

#include "files/picture_recipe.h"
#include "platform/quoting.h"
#include "platform/slideshow.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal digits only, 0 ... max.
std::optional<uint64_t> ParseDecimal(std::string_view text, uint64_t max) {
  // Twenty digits are enough for the largest 64-bit value. Leading zeros count towards the limit
  // too.
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no sign or leading space for an unsigned value and reports overflow as an
  // error. The test of `end` refuses trailing characters, so "-1", " 1" and "12a" all give
  // nothing.
  if (error != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

PageRun Fail(std::string message) {
  PageRun run;
  run.error = std::move(message);
  return run;
}

// The names that sites add to a link shared on them, which say nothing about the picture.
bool SharingName(std::string_view name) {
  return name.starts_with("utm_") || name == "fbclid" || name == "gclid";
}

}  // namespace

// Undoes form encoding: "a+b" gives "a b", and a real plus sign has to come as "%2B". A percent
// sign without two hex digits after it makes the whole text invalid.
std::optional<std::string> DecodeQueryComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c != '%') {
      decoded += c;
    } else {
      // Both digits must lie inside the text: "%4" is refused, while "%41" passes and gives 4 * 16
      // + 1 = 65, the letter A.
      if (i + 2 >= text.size()) return std::nullopt;
      int high = HexDigit(text[i + 1]);
      int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return decoded;
}

// Writes a space as "%20", not as a plus sign; DecodeQueryComponent reads both.
std::string EncodeQueryComponent(std::string_view text) {
  constexpr const char* Hex = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      encoded += c;
    } else {
      // A plain char may be negative, and shifting it would index outside Hex. As an unsigned
      // byte, 0xE9 gives "%E9".
      auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 0xF];
    }
  }
  return encoded;
}

// The first bad part ends the parsing with a PageRun that carries only the error. An empty query
// is valid and leaves the defaults; when a name is repeated, its last value counts.
PageRun ParsePageQuery(std::string_view query) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  PageRun run;
  // Kept apart from the value, so that the check after the loop notices title-draws even when it
  // was given as the default.
  bool title_draws_given = false;
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t equals = pair.find('=');
    // The pair is split before it is decoded, so an encoded "%26" or "%3D" stays part of its
    // value. A name without an equals sign gets an empty value, which seed, for one, refuses.
    auto name = DecodeQueryComponent(pair.substr(0, equals));
    auto value = DecodeQueryComponent(equals == std::string_view::npos ? std::string_view{}
                                                                       : pair.substr(equals + 1));
    if (!name || !value) return Fail("the link has a broken %-escape");
    if (*name == "seed") {
      auto seed = ParseDecimal(*value, UINT32_MAX);
      if (!seed) return Fail("the link's seed must be a number 0 ... 4294967295");
      run.seed = static_cast<uint32_t>(*seed);
    } else if (*name == "title-draws") {
      auto draws = ParseDecimal(*value, MaxLinkTitleDraws);
      if (!draws || *draws < 1) {
        return Fail("the link's title-draws must be a number 1 ... " +
                    std::to_string(MaxLinkTitleDraws));
      }
      run.title_draws = static_cast<int>(*draws);
      title_draws_given = true;
    } else if (*name == "every") {
      run.every_ms = ParseEveryMs(*value);
      if (!run.every_ms) return Fail("the link's every must be seconds from 0.5 to 86400");
    } else if (*name == "recolour") {
      if (*value != "1") return Fail("the link's recolour must be 1");
      run.recolour = true;
    } else if (*name == "keys") {
      ParsedKeys keys = ParseKeys(*value);
      if (!keys.error.empty()) return Fail("the link's keys: " + keys.error);
      if (keys.keys.size() > MaxLinkKeys) {
        return Fail("the link has " + std::to_string(keys.keys.size()) + " keys, more than " +
                    std::to_string(MaxLinkKeys));
      }
      run.keys = std::move(keys.keys);
    } else if (!SharingName(*name)) {
      return Fail("the link has an unknown name " + QuotedForMessage(*name) +
                  " (it takes seed, title-draws, keys, every and recolour)");
    }
  }
  // The title's draws count until the first of the link's keys.
  if (title_draws_given && run.keys.empty()) return Fail("the link's title-draws needs keys");
  if (run.recolour && !run.every_ms) return Fail("the link's recolour needs every");
  return run;
}

std::optional<std::string> PageQuery(uint32_t seed, uint64_t title_draws,
                                     const std::vector<KeyStroke>& keys,
                                     std::optional<int> every_ms, bool recolour) {
  // Checked even when there are no keys, so a title_draws of 0 gives no link at all.
  if (title_draws < 1 || title_draws > MaxLinkTitleDraws || keys.size() > MaxLinkKeys) {
    return std::nullopt;
  }
  // Without keys the title's draws name nothing.
  std::string query = "?seed=" + std::to_string(seed);
  if (!keys.empty()) {
    query += "&title-draws=" + std::to_string(title_draws) +
             "&keys=" + EncodeQueryComponent(SpellKeys(keys));
  }
  std::string slideshow = SlideshowQuery(every_ms, recolour);
  // The slideshow's query starts with its own question mark, which is cut off here: "?every=2" is
  // appended as "&every=2".
  if (!slideshow.empty()) query += "&" + slideshow.substr(1);
  return query;
}

std::string SlideshowQuery(std::optional<int> every_ms, bool recolour) {
  // Without an interval recolour is left out as well, since ParsePageQuery refuses it alone.
  if (!every_ms) return "";
  return "?every=" + EverySeconds(*every_ms) + (recolour ? "&recolour=1" : "");
}

std::string EverySeconds(int every_ms) {
  std::string text = std::to_string(every_ms / 1000);
  int fraction = every_ms % 1000;
  if (fraction == 0) return text;
  // Adding 1000 keeps the fraction's leading zeros: 2050 ms leaves 50, then "1050", "050" and
  // finally "05", giving "2.05". The fraction is not 0 here, so stripping zeros stops at another
  // digit.
  std::string digits = std::to_string(1000 + fraction).substr(1);
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

// Fills in either the query or the message and leaves the other empty. The checks must come before
// the PageQuery call, whose result is dereferenced without a test: title_draws has to be within 1
// ... MaxLinkTitleDraws and the keys within MaxLinkKeys.
PictureFileLink PictureFileQuery(const std::string& file_name, const std::string& problem,
                                 const PngTexts& texts, std::optional<int> every_ms,
                                 bool recolour) {
  if (!problem.empty()) return {"", QuotedForMessage(file_name) + ": " + problem};
  PictureRecipe recipe = RecipeOfTexts(file_name, texts, MaxLinkTitleDraws);
  if (!recipe.error.empty()) return {"", recipe.error};
  if (recipe.keys.size() > MaxLinkKeys) {
    return {"", QuotedForMessage(file_name) + ": its Keys are " +
                    std::to_string(recipe.keys.size()) + " keys, more than a link's " +
                    std::to_string(MaxLinkKeys)};
  }
  // Within the bounds, so there is a link.
  return {*PageQuery(recipe.seed, static_cast<uint64_t>(recipe.title_draws),
                     KeysThroughPicture(recipe), every_ms, recolour),
          ""};
}

// Takes its numbers from the constants that the checks use, so the text follows when a limit
// changes.
std::string LinkBoundsText() {
  return "a link names at most " + std::to_string(MaxLinkTitleDraws) + " title draws and " +
         std::to_string(MaxLinkKeys) + " keys";
}

// The keys are spelled as in a link but without percent-encoding, and no link limit applies, so a
// run too long for PageQuery still gets its texts.
std::string PictureTextLines(uint32_t seed, uint64_t title_draws,
                             const std::vector<KeyStroke>& keys, int picture) {
  return "Software\tlandscape-render\nSeed\t" + std::to_string(seed) + "\nKeys\t" +
         SpellKeys(keys) + "\nTitle draws\t" + std::to_string(title_draws) + "\nPicture\t" +
         std::to_string(picture) + "\n";
}
