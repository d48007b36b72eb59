// The browser page's address: a link names the seed, the title's draws and the keys of a
// run (in landscape-render's key syntax), so that opening it shows that run's picture again.
// Pure functions of the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/png_file.h"
#include "platform/key_script.h"

// The most title draws and keys a link may name, so that opening one keeps the tab busy for
// a few seconds at most (2.3 s and 4.3 s in Chromium here). The title draws a value at most
// once a millisecond, so it would have to wait for 2.8 hours to draw more; 500 keys are 500
// pictures. The longest link then fits in the request line common web servers read (8 KB).
// Beyond these a picture has no link.
constexpr int MaxLinkTitleDraws = 10'000'000;
constexpr std::size_t MaxLinkKeys = 500;

struct PageRun {
  std::optional<uint32_t> seed;  // none: from the time of day
  int title_draws = 1;           // how many values the title draws before the first key
  std::vector<KeyStroke> keys;   // typed for the user, the title's key first
  std::optional<int> every_ms;   // a slideshow: a new landscape when no key came this long
  bool recolour = false;         // the slideshow's step gives new colours instead
  std::string error;             // empty when the address was valid; then nothing is used
};

// Reads `seed`, `title-draws`, `keys`, `every` (seconds, as landscape --every) and
// `recolour` (1) from the query part of an address (with or without its leading '?'). As on
// the command line, title-draws needs keys and recolour needs every. Another name is an
// error, but for those that sites add to a link shared on them (utm_..., fbclid, gclid). A
// bad value gives an error and an otherwise empty run.
PageRun ParsePageQuery(std::string_view query);

// The query ("?seed=...") of a link to the picture shown after these keys, with the
// slideshow's `every` and `recolour` when it has them; the title draws and keys are left out
// when there are no keys. None beyond the bounds above: no link would open.
std::optional<std::string> PageQuery(uint32_t seed, uint64_t title_draws,
                                     const std::vector<KeyStroke>& keys,
                                     std::optional<int> every_ms = std::nullopt,
                                     bool recolour = false);
// The query of the slideshow alone ("?every=10&recolour=1"; empty without one): the address
// of a picture without a link, so that the slideshow goes on when the page is opened again.
std::string SlideshowQuery(std::optional<int> every_ms, bool recolour);
// Milliseconds as the shortest decimal seconds that `every` reads back to them ("0.5").
std::string EverySeconds(int every_ms);

// The text chunks landscape-render gives that picture of that run, one "keyword<Tab>text"
// line each: what the page writes into a saved picture.
std::string PictureTextLines(uint32_t seed, uint64_t title_draws,
                             const std::vector<KeyStroke>& keys, int picture);

// A picture file opened on the page: the query of its picture's link, with the page's
// slideshow, or one line naming the file and what is wrong.
struct PictureFileLink {
  std::string query;
  std::string error;
};
// The link of the picture that the text chunks `texts` of the PNG file `file_name` name, as
// landscape --from reads them, within the bounds of a link; `problem` is what was wrong with
// the file itself when it is no whole PNG file (then no chunk is read).
PictureFileLink PictureFileQuery(const std::string& file_name, const std::string& problem,
                                 const PngTexts& texts, std::optional<int> every_ms, bool recolour);

// The bounds above in words, for the page to say why a picture has no link.
std::string LinkBoundsText();

// Percent-decoding of one name or value ('+' is a space); nullopt for a broken escape.
std::optional<std::string> DecodeQueryComponent(std::string_view text);
// Percent-encoding of everything but letters, digits and - _ . ~
std::string EncodeQueryComponent(std::string_view text);
