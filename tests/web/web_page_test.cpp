/*
 * Holds queries of a page's address against the runs they stand for, in both directions.
 * ParsePageQuery turns a query into a PageRun and PageQuery spells a run as a query; what one
 * makes is read by the other, so a change to the syntax or bounds of one side shows up here. The
 * slideshow's part, the link made from a picture file's text chunks and the percent encoding are
 * checked by round trips too. Expected keys are mostly written in key syntax and go through
 * ParseKeys, so the results lean on that parser as well.
 */
#include "web/web_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/slideshow.h"
#include "tools/landscape_render/options.h"

namespace {

// Gives the first text with this keyword, or null when there is none. The pointer leads into
// `texts`, so it holds only while that container lives unchanged.
const std::string* FindText(const PngTexts& texts, const std::string& keyword) {
  for (const auto& [name, text] : texts) {
    if (name == keyword) return &text;
  }
  return nullptr;
}

// The last three fields have defaults, so a row for a plain run can stop after `valid`. A refused
// query is expected to give back the default run, even for the parts that were read before the
// mistake: "?seed=1&title-draws=0" must not leave seed 1 behind.
struct QueryCase {
  const char* query;
  // Empty when the query names no seed, which is not the same as seed 0: "?seed=0" must give 0.
  std::optional<uint32_t> seed;
  int title_draws;
  const char* keys;  // in the key syntax
  bool valid;
  // In milliseconds, while the query counts seconds: "every=2.5" gives 2500.
  std::optional<int> every_ms = std::nullopt;
  bool recolour = false;
  const char* problem = "";  // part of the error
};

TEST(WebPageTest, QueriesGiveTheRunOfTheirLinkOrAnError) {
  const QueryCase cases[] = {
      {"", std::nullopt, 1, "", true},
      {"?", std::nullopt, 1, "", true},
      {"?seed=1234&title-draws=57&keys=xc", 1234, 57, "xc", true},
      {"seed=1234", 1234, 1, "", true},
      {"?seed=0", 0, 1, "", true},
      {"?seed=4294967295", 4294967295u, 1, "", true},
      {"?keys=%3CF1%3Ec", std::nullopt, 1, "<F1>c", true},
      {"?keys=%3cf1%3e", std::nullopt, 1, "<F1>", true},
      {"?keys=a+b", std::nullopt, 1, "a<Space>b", true},
      {"?keys=%3CLt%3E%26", std::nullopt, 1, "<Lt>&", true},
      {"?keys=", std::nullopt, 1, "", true},
      {"?utm_source=x&seed=5&&", 5, 1, "", true},
      {"?seed=5&fbclid=Iw&gclid=Cj&utm_campaign=a", 5, 1, "", true},
      {"?seed=1&seed=2", 2, 1, "", true},
      {"?title-draws=10000000&keys=x", std::nullopt, 10000000, "x", true},
      {"?seed=4294967296", std::nullopt, 1, "", false},
      {"?seed=-1", std::nullopt, 1, "", false},
      {"?seed=+1", std::nullopt, 1, "", false},
      {"?seed=12a", std::nullopt, 1, "", false},
      {"?seed=", std::nullopt, 1, "", false},
      {"?seed", std::nullopt, 1, "", false},
      {"?seed=99999999999999999999999", std::nullopt, 1, "", false},
      {"?seed=1&title-draws=0", std::nullopt, 1, "", false},
      {"?seed=1&title-draws=10000001", std::nullopt, 1, "", false},
      {"?seed=1&title-draws=1000000000", std::nullopt, 1, "", false},
      {"?seed=1&keys=%3CBogus%3E", std::nullopt, 1, "", false},
      {"?seed=1&keys=%E9", std::nullopt, 1, "", false},
      {"?seed=1&keys=%zz", std::nullopt, 1, "", false},
      {"?seed=1&keys=%4", std::nullopt, 1, "", false},
      {"?seed=1&keys=a%", std::nullopt, 1, "", false},
      {"?every=10", std::nullopt, 1, "", true, 10'000},
      {"?seed=3&every=0.5", 3, 1, "", true, 500},
      {"?every=0.4", std::nullopt, 1, "", false},
      {"?every=ten", std::nullopt, 1, "", false},
      {"?every=", std::nullopt, 1, "", false},
      {"?every=10&recolour=1", std::nullopt, 1, "", true, 10'000, true},
      {"?recolour=1&every=2.5&seed=4", 4, 1, "", true, 2'500, true},
      // As on the command line: what a run does not take, and what needs another name.
      {"?every=10&recolour=0", std::nullopt, 1, "", false, {}, false, "recolour must be 1"},
      {"?every=10&recolour", std::nullopt, 1, "", false, {}, false, "recolour must be 1"},
      {"?recolour=1", std::nullopt, 1, "", false, {}, false, "recolour needs every"},
      {"?title-draws=5", std::nullopt, 1, "", false, {}, false, "title-draws needs keys"},
      {"?seed=1&title-draws=5&keys=",
       std::nullopt,
       1,
       "",
       false,
       {},
       false,
       "title-draws needs keys"},
      {"?bogus=1", std::nullopt, 1, "", false, {}, false, "unknown name 'bogus'"},
      {"?seed=1&keys=x&Seed=2", std::nullopt, 1, "", false, {}, false, "unknown name 'Seed'"},
      {"?seed=1&%1B%5B31m", std::nullopt, 1, "", false, {}, false, "unknown name $'\\033[31m'"},
  };
  // A row that fails an EXPECT does not stop the loop, so one run shows all rows that went wrong;
  // the query in the message tells them apart.
  for (const QueryCase& c : cases) {
    PageRun run = ParsePageQuery(c.query);
    EXPECT_EQ(run.error.empty(), c.valid) << c.query << ": " << run.error;
    // A page has no --help to point to.
    EXPECT_EQ(run.error.find("--help"), std::string::npos) << run.error;
    EXPECT_EQ(run.seed, c.seed) << c.query;
    EXPECT_EQ(run.title_draws, c.title_draws) << c.query;
    // The keys are compared as strokes, not as text, so that "%3CF1%3E" and "%3cf1%3e" can both be
    // held against one spelling. The ASSERT catches a slip in the table itself, before it can pass
    // for a fault of the query parser.
    ParsedKeys expected = ParseKeys(c.keys);
    ASSERT_TRUE(expected.error.empty()) << c.keys;
    EXPECT_EQ(run.keys, expected.keys) << c.query;
    EXPECT_EQ(run.every_ms, c.every_ms) << c.query;
    EXPECT_EQ(run.recolour, c.recolour) << c.query;
    // An empty `problem` is found at position 0 of any string, so this line binds only the rows
    // that name a text.
    EXPECT_NE(run.error.find(c.problem), std::string::npos) << c.query << ": " << run.error;
  }
}

// Keeps the two limits in step: a number of draws that a link may carry must also be one that the
// command line takes.
TEST(WebPageTest, LinksNameNoMoreTitleDrawsThanLandscapeRenderTakes) {
  EXPECT_LE(MaxLinkTitleDraws, MaxTitleDraws);
}

// Links up to the bounds are made and read back; one more title draw or key is refused by
// both the link maker and the parser.
TEST(WebPageTest, LinksStopAtTheirBoundsBothWays) {
  struct BoundCase {
    // Wide enough for the row one past the bound: the `1ull` there makes the sum 64 bits.
    uint64_t title_draws;
    std::size_t keys;
    bool linked;
  };
  const BoundCase cases[] = {
      {1, 0, true},
      {MaxLinkTitleDraws, 0, true},
      {1, MaxLinkKeys, true},
      {MaxLinkTitleDraws, MaxLinkKeys, true},
      {MaxLinkTitleDraws + 1ull, 1, false},
      {1, MaxLinkKeys + 1, false},
      {0, 1, false},
  };
  for (const BoundCase& c : cases) {
    std::vector<KeyStroke> keys(c.keys, KeyStroke::Scan(59));  // F1: the longest to spell
    std::optional<std::string> query = PageQuery(9, c.title_draws, keys);
    ASSERT_EQ(query.has_value(), c.linked) << c.title_draws << " draws, " << c.keys << " keys";
    // A refused row has no query to read back; the parser's own bound on keys is tried with a
    // query made by hand at the end.
    if (!query) continue;
    PageRun run = ParsePageQuery(*query);
    EXPECT_TRUE(run.error.empty()) << run.error;
    // Without keys the title's draws are left out.
    EXPECT_EQ(run.title_draws, c.keys == 0 ? 1 : static_cast<int>(c.title_draws));
    EXPECT_EQ(run.keys, keys);
  }
  // The longest link fits in the request line that common web servers read (Apache 8190
  // bytes, nginx 8 KB), with room for the method, a path and the protocol.
  constexpr std::size_t RequestLineBytes = 8190;
  // Every key of one code or two, made of the one that spells longest in a link.
  KeyStroke longest_key;
  // Finds the worst key by trying all 256 codes, both as a character and as a scan code, instead
  // of naming one, so that a new key name that is longer is picked up by itself.
  for (int code = 0; code < 256; ++code) {
    for (const KeyStroke& key : {KeyStroke::Character(static_cast<uint8_t>(code)),
                                 KeyStroke::Scan(static_cast<uint8_t>(code))}) {
      // A key whose spelling does not read back as that one key cannot come through a link, so it
      // must not set the measure.
      if (ParseKeys(SpellKey(key)).keys != std::vector<KeyStroke>{key}) continue;
      // Measured after encoding, which changes the order of lengths: "<F1>" has 4 characters but
      // takes 8 in a link, as "%3CF1%3E".
      if (EncodeQueryComponent(SpellKey(key)).size() >
          EncodeQueryComponent(SpellKey(longest_key)).size()) {
        longest_key = key;
      }
    }
  }
  std::vector<KeyStroke> longest(MaxLinkKeys, longest_key);
  // The largest seed has the most digits, ten. With 100 bytes set aside, 8090 remain; seed, draws
  // and "&keys=" take 43 of them, so 500 keys may take 16 bytes each. Raising MaxLinkKeys or
  // adding a longer key name can break this.
  std::optional<std::string> longest_link = PageQuery(UINT32_MAX, MaxLinkTitleDraws, longest);
  ASSERT_TRUE(longest_link.has_value());
  EXPECT_LE(longest_link->size() + 100, RequestLineBytes) << longest_link->size();
  // Spelled out by hand, one key over is an error too.
  std::string over = "?keys=" + std::string(MaxLinkKeys + 1, 'c');
  EXPECT_NE(ParsePageQuery(over).error, "");
  // The same query less its last 'c' has exactly MaxLinkKeys keys and is taken, which shows that
  // the one extra key was the reason above.
  EXPECT_EQ(ParsePageQuery(over.substr(0, over.size() - 1)).error, "");
}

TEST(WebPageTest, ALinkGivesItsRunBack) {
  // Besides named keys, these hold the characters that have a meaning of their own in a query or
  // an address, such as '&', '=', '%', '+' and '#'; unencoded, they would cut the keys short or
  // change them.
  const char* spellings[] = {"", "x", "xc<F1>", "<Lt>a b&c=d%e+f#g?h/i",
                             "<Esc><Enter><Space><Tab>"};
  for (const char* spelled : spellings) {
    ParsedKeys keys = ParseKeys(spelled);
    ASSERT_TRUE(keys.error.empty()) << spelled;
    // A link that was refused becomes an empty query and fails the checks below with a message,
    // where reading an empty optional would be undefined. The seed is above the largest signed
    // 32-bit number, so a signed conversion on the way would show.
    std::string query = PageQuery(4000000000u, 12345, keys.keys).value_or("");
    std::size_t keys_at = query.find("&keys=");
    EXPECT_EQ(keys_at == std::string::npos, *spelled == '\0') << query;
    if (keys_at != std::string::npos) {
      // Nothing in the keys that an address would read as its own syntax.
      EXPECT_EQ(query.find_first_of(" #<>\"&+=?/", keys_at + 6), std::string::npos) << query;
    }
    PageRun run = ParsePageQuery(query);
    EXPECT_TRUE(run.error.empty()) << query << ": " << run.error;
    EXPECT_EQ(run.seed, std::optional<uint32_t>(4000000000u)) << query;
    EXPECT_EQ(run.title_draws, *spelled == '\0' ? 1 : 12345) << query;
    EXPECT_EQ(run.keys, keys.keys) << query;
  }
  EXPECT_EQ(PageQuery(7, 3, {}), std::optional<std::string>("?seed=7"));
}

// A slideshow's link keeps its every and recolour, so that the page opened again goes on
// with it; a picture without a link keeps them alone.
TEST(WebPageTest, ASlideshowsLinkKeepsItsEveryAndRecolour) {
  const struct {
    std::optional<int> every_ms;
    bool recolour;
    const char* query;
  } cases[] = {
      {std::nullopt, false, "?seed=7&title-draws=3&keys=xnn"},
      {10'000, false, "?seed=7&title-draws=3&keys=xnn&every=10"},
      {500, true, "?seed=7&title-draws=3&keys=xnn&every=0.5&recolour=1"},
      {86'400'000, false, "?seed=7&title-draws=3&keys=xnn&every=86400"},
      {1'250, true, "?seed=7&title-draws=3&keys=xnn&every=1.25&recolour=1"},
  };
  std::vector<KeyStroke> keys = ParseKeys("xnn").keys;
  for (const auto& c : cases) {
    std::optional<std::string> query = PageQuery(7, 3, keys, c.every_ms, c.recolour);
    EXPECT_EQ(query, std::optional<std::string>(c.query));
    // Reads the text from the table, not the query just made, so the parser is tried even when the
    // link maker went wrong.
    PageRun run = ParsePageQuery(c.query);
    EXPECT_EQ(run.error, "") << c.query;
    EXPECT_EQ(run.every_ms, c.every_ms) << c.query;
    EXPECT_EQ(run.recolour, c.recolour) << c.query;
    EXPECT_EQ(run.keys, keys) << c.query;
  }
  // Without a link the slideshow's part stands alone and starts with '?'; in a link it follows the
  // keys with '&'.
  EXPECT_EQ(SlideshowQuery(std::nullopt, false), "");
  EXPECT_EQ(SlideshowQuery(10'000, true), "?every=10&recolour=1");
  EXPECT_EQ(PageQuery(7, 3, std::vector<KeyStroke>(MaxLinkKeys + 1), 10'000, true), std::nullopt);
  // Every interval, spelled, reads back to itself.
  for (int ms = MinEveryMs; ms <= MaxEveryMs; ms += ms < 20'000 ? 1 : 999'983) {
    // Goes through each millisecond up to 20 seconds, then on in steps of 999983, whose odd size
    // varies the digits after the point. The last value reached is 86018538, so the maximum has
    // its own check below.
    EXPECT_EQ(ParseEveryMs(EverySeconds(ms)), std::optional<int>(ms)) << EverySeconds(ms);
  }
  EXPECT_EQ(EverySeconds(MaxEveryMs), "86400");
  // The zero inside the fraction must stay while the one at its end goes: 1050 is "1.05", not
  // "1.5" or "1.050".
  EXPECT_EQ(EverySeconds(1'050), "1.05");
}

// A picture file opened on the page names the link of its picture, within a link's bounds,
// or one line that names the file and what is wrong, as landscape --from says it.
TEST(WebPageTest, APictureFileGivesItsLinkOrOneLineNamingItAndWhy) {
  const PngTexts good = {
      {"Software", "landscape-render"}, {"Seed", "5"}, {"Keys", "xc<F1>"}, {"Title draws", "41"}};
  const PngTexts many_keys = {
      {"Seed", "5"}, {"Keys", "x" + std::string(MaxLinkKeys, 'n')}, {"Title draws", "1"}};
  const PngTexts most_keys = {
      {"Seed", "5"}, {"Keys", "x" + std::string(MaxLinkKeys - 1, 'n')}, {"Title draws", "1"}};
  const PngTexts many_draws = {{"Seed", "5"}, {"Keys", "x"}, {"Title draws", "10000001"}};
  const struct {
    const char* name;
    // What went wrong in reading the file, empty when nothing did. It comes before the texts: the
    // row "not a PNG file" has good ones and still gets no link.
    const char* problem;
    PngTexts texts;
    std::optional<int> every_ms;
    std::string query;
    std::string error;
  } cases[] = {
      {"a.png", "", good, std::nullopt, "?seed=5&title-draws=41&keys=xc%3CF1%3E", ""},
      {"a.png", "", good, 10'000, "?seed=5&title-draws=41&keys=xc%3CF1%3E&every=10&recolour=1", ""},
      {"a.png", "", most_keys, std::nullopt,
       "?seed=5&title-draws=1&keys=x" + std::string(MaxLinkKeys - 1, 'n'), ""},
      {"a.png", "not a PNG file", good, std::nullopt, "", "'a.png': not a PNG file"},
      {"my picture.png",
       "the PNG file is cut short",
       {},
       std::nullopt,
       "",
       "'my picture.png': the PNG file is cut short"},
      {"a.png",
       "",
       {{"Seed", "5"}},
       std::nullopt,
       "",
       "'a.png': no Seed, Title draws and Keys text chunks: not a picture of landscape"},
      {"a.png", "", many_keys, std::nullopt, "",
       "'a.png': its Keys are 501 keys, more than a link's 500"},
      {"a.png", "", many_draws, std::nullopt, "",
       "'a.png': its Title draws is no number from 1 to 10000000: '10000001'"},
      {"\x1b[2J.png", "", many_draws, std::nullopt, "",
       "$'\\033[2J.png': its Title draws is no number from 1 to 10000000: '10000001'"},
  };
  for (const auto& c : cases) {
    PictureFileLink link =
        PictureFileQuery(c.name, c.problem, c.texts, c.every_ms, c.every_ms.has_value());
    EXPECT_EQ(link.query, c.query) << c.name << " " << c.error;
    EXPECT_EQ(link.error, c.error) << c.name;
    // Rows with an error expect an empty query, which would parse as a plain run and fail the
    // checks below.
    if (link.query.empty()) continue;
    // The link shows the file's picture.
    PageRun run = ParsePageQuery(link.query);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.seed, std::optional<uint32_t>(5));
    // The null pointer of FindText is not checked here: a row that expects a link must have a
    // "Keys" chunk, spelled the way SpellKeys spells it.
    EXPECT_EQ(SpellKeys(run.keys), *FindText(c.texts, "Keys"));
  }
}

TEST(WebPageTest, EveryByteIsEncodedSoThatItDecodesToItself) {
  std::string all;
  // Byte 0 is among them, so the string is built by appending; a C string would end there.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string encoded = EncodeQueryComponent(all);
  EXPECT_EQ(encoded.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~%"),
            std::string::npos);
  EXPECT_EQ(DecodeQueryComponent(encoded), std::optional<std::string>(all));
  // A space is written as "%20", never as '+', though the parser reads '+' as a space too.
  EXPECT_EQ(EncodeQueryComponent("<F1> c"), "%3CF1%3E%20c");
}

}  // namespace
