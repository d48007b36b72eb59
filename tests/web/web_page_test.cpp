#include "platform/hosts/web_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/landscape_render/options.h"

namespace {

struct QueryCase {
  const char* query;
  std::optional<uint32_t> seed;
  int title_draws;
  const char* keys;  // in the key syntax
  bool valid;
  std::optional<int> every_ms = std::nullopt;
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
      {"?seed=1&seed=2", 2, 1, "", true},
      {"?title-draws=1000000000", std::nullopt, 1000000000, "", true},
      {"?seed=4294967296", std::nullopt, 1, "", false},
      {"?seed=-1", std::nullopt, 1, "", false},
      {"?seed=+1", std::nullopt, 1, "", false},
      {"?seed=12a", std::nullopt, 1, "", false},
      {"?seed=", std::nullopt, 1, "", false},
      {"?seed", std::nullopt, 1, "", false},
      {"?seed=99999999999999999999999", std::nullopt, 1, "", false},
      {"?seed=1&title-draws=0", std::nullopt, 1, "", false},
      {"?seed=1&title-draws=1000000001", std::nullopt, 1, "", false},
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
  };
  for (const QueryCase& c : cases) {
    PageRun run = ParsePageQuery(c.query);
    EXPECT_EQ(run.error.empty(), c.valid) << c.query << ": " << run.error;
    EXPECT_EQ(run.seed, c.seed) << c.query;
    EXPECT_EQ(run.title_draws, c.title_draws) << c.query;
    ParsedKeys expected = ParseKeys(c.keys);
    ASSERT_TRUE(expected.error.empty()) << c.keys;
    EXPECT_EQ(run.keys, expected.keys) << c.query;
    EXPECT_EQ(run.every_ms, c.every_ms) << c.query;
  }
}

TEST(WebPageTest, LinksTakeAsManyTitleDrawsAsLandscapeRender) {
  EXPECT_EQ(MaxLinkTitleDraws, MaxTitleDraws);
}

TEST(WebPageTest, ALinkGivesItsRunBack) {
  const char* spellings[] = {"", "x", "xc<F1>", "<Lt>a b&c=d%e+f#g?h/i",
                             "<Esc><Enter><Space><Tab>"};
  for (const char* spelled : spellings) {
    ParsedKeys keys = ParseKeys(spelled);
    ASSERT_TRUE(keys.error.empty()) << spelled;
    std::string query = PageQuery(4000000000u, 12345, spelled);
    std::size_t keys_at = query.find("&keys=");
    EXPECT_EQ(keys_at == std::string::npos, *spelled == '\0') << query;
    if (keys_at != std::string::npos) {
      // Nothing in the keys that an address would read as its own syntax.
      EXPECT_EQ(query.find_first_of(" #<>\"&+=?/", keys_at + 6), std::string::npos) << query;
    }
    PageRun run = ParsePageQuery(query);
    EXPECT_TRUE(run.error.empty()) << query << ": " << run.error;
    EXPECT_EQ(run.seed, std::optional<uint32_t>(4000000000u)) << query;
    EXPECT_EQ(run.title_draws, 12345) << query;
    EXPECT_EQ(run.keys, keys.keys) << query;
  }
  EXPECT_EQ(PageQuery(7, 3, ""), "?seed=7&title-draws=3");
}

TEST(WebPageTest, EveryByteIsEncodedSoThatItDecodesToItself) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  std::string encoded = EncodeQueryComponent(all);
  EXPECT_EQ(encoded.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~%"),
            std::string::npos);
  EXPECT_EQ(DecodeQueryComponent(encoded), std::optional<std::string>(all));
  EXPECT_EQ(EncodeQueryComponent("<F1> c"), "%3CF1%3E%20c");
}

}  // namespace
