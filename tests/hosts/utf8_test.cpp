/*
 * Checks a UTF-8 decoder that takes one byte at a time. A helper turns the steps it reports into a
 * list of characters and '-' marks, which a table of byte strings is compared with. No input here
 * holds a hyphen of its own, since it would look like a drop.
 */
#include "hosts/common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a run of bytes decodes to: each character, and '-' for each dropped byte or cut
// sequence.
std::vector<uint32_t> Decode(const std::string& bytes) {
  Utf8Decoder decoder;
  std::vector<uint32_t> out;
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    Utf8Decoder::Step step = decoder.Feed(byte);
    // The byte that breaks a sequence is not taken by that step, so it is fed again: in E2 82 C3
    // A9, C3 gives '-' and then starts the character that A9 completes as E9.
    if (step == Utf8Decoder::Step::Broken) {
      out.push_back('-');
      step = decoder.Feed(byte);
    }
    if (step == Utf8Decoder::Step::Character) out.push_back(decoder.Value());
    if (step == Utf8Decoder::Step::Dropped) out.push_back('-');
  }
  // Nothing follows to break a sequence cut at the end, so only this check reports it.
  if (decoder.Pending()) out.push_back('-');
  return out;
}

TEST(Utf8DecoderTest, DecodesWellFormedCharactersAndDropsTheRest) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> decoded;
  } cases[] = {
      {"ascii", "aZ~\x7f", {'a', 'Z', '~', 0x7F}},
      {"two bytes", "\xc3\xa9\xc2\xa0", {0xE9, 0xA0}},
      {"three bytes", "\xe2\x82\xac", {0x20AC}},
      {"four bytes", "\xf0\x9f\x98\x80", {0x1F600}},
      {"highest character", "\xf4\x8f\xbf\xbf", {0x10FFFF}},
      {"stray continuation", "\x80q", {'-', 'q'}},
      {"overlong leads", "\xc0\x80\xc1\x81", {'-', '-', '-', '-'}},
      {"leads beyond the range", "\xf5\xff", {'-', '-'}},
      {"cut short by ascii", "\xc3q", {'-', 'q'}},
      {"cut short by a lead", "\xe2\x82\xc3\xa9", {'-', 0xE9}},
      {"cut short at the end", "a\xe2\x82", {'a', '-'}},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.decoded) << c.name;
}

TEST(Utf8DecoderTest, ResetForgetsASequenceBegun) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.Feed(0xE2), Utf8Decoder::Step::Pending);
  EXPECT_TRUE(decoder.Pending());
  decoder.Reset();
  EXPECT_FALSE(decoder.Pending());
  // 0x82 would continue 0xE2, so Dropped proves the sequence is gone.
  EXPECT_EQ(decoder.Feed(0x82), Utf8Decoder::Step::Dropped);
}

}  // namespace
