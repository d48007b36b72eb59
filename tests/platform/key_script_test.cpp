/*
 * Checks the text notation for scripted keys in both directions. ParseKeys turns text into key
 * strokes or an error, and KeyCodes flattens the strokes into the codes that a program reads one
 * by one. KeysOfCodes and SpellKey go the other way, from codes to strokes to text. Some keys,
 * such as F1, are two codes, a 0 and then a scan code, so counts of keys and counts of codes
 * differ.
 */
#include "platform/key_script.h"

#include <gtest/gtest.h>

namespace {

using Codes = std::vector<uint8_t>;

// Names are matched without regard to case, and a '>' outside a name is a plain character. The '<'
// that comes from <Lt> opens no name, so "x<Lt>Esc>" gives six characters and no Esc.
TEST(KeysTest, CharactersAndNamesGiveTheirCodes) {
  struct Case {
    std::string text;
    Codes codes;
  } cases[] = {
      {"xc", {'x', 'c'}},
      {"a b>", {'a', ' ', 'b', '>'}},
      {"<Esc><Enter><Space><Tab><Backspace><Lt>", {27, 13, 32, 9, 8, '<'}},
      {"<F1><F2><F9><F10><F11><F12>", {0, 59, 0, 60, 0, 67, 0, 68, 0, 133, 0, 134}},
      {"<Up><Down><Left><Right>", {0, 72, 0, 80, 0, 75, 0, 77}},
      {"<Home><End><PgUp><PgDn><Ins><Del>", {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
      {"<esc><PGDN><f12>", {27, 0, 81, 0, 134}},
      {"x<Lt>Esc>", {'x', '<', 'E', 's', 'c', '>'}},
  };
  for (const Case& c : cases) {
    ParsedKeys parsed = ParseKeys(c.text);
    EXPECT_EQ(parsed.error, "") << c.text;
    EXPECT_EQ(KeyCodes(parsed.keys), c.codes) << c.text;
  }
}

TEST(KeysTest, BadKeysAreNamedInTheError) {
  struct Case {
    std::string text;
    std::string error_part;
  } cases[] = {
      {"x<Foo>", "<Foo>"}, {"<>", "<>"},     {"<F13>", "<F13>"},      {"a<b", "<Lt>"},
      {"x\x01", "0x01"},   {"\x7f", "0x7F"}, {"caf\xc3\xa9", "0xC3"}, {"\n", "0x0A"},
  };
  for (const Case& c : cases) {
    ParsedKeys parsed = ParseKeys(c.text);
    EXPECT_NE(parsed.error.find(c.error_part), std::string::npos) << c.text << ": " << parsed.error;
    // One bad key rejects the whole text: the good x before <Foo> is not returned either.
    // Characters outside ASCII are reported by their first byte, 0xC3 for the two-byte UTF-8
    // letter above.
    EXPECT_TRUE(parsed.keys.empty());
  }
}

TEST(KeysTest, EverySpellingParsesBackToItsKey) {
  std::vector<KeyStroke> keys;
  for (int code = ' '; code <= '~'; ++code)
    keys.push_back(KeyStroke::Character(static_cast<uint8_t>(code)));
  // Backspace, Tab, Enter and Esc are control codes that have names, so they are written as names.
  for (uint8_t code : {8, 9, 13, 27}) keys.push_back(KeyStroke::Character(code));
  for (uint8_t scan_code : {59, 68, 133, 134, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83}) {
    keys.push_back(KeyStroke::Scan(scan_code));
  }
  for (const KeyStroke& key : keys) {
    ParsedKeys parsed = ParseKeys(SpellKey(key));
    ASSERT_EQ(parsed.keys.size(), 1u) << SpellKey(key);
    EXPECT_EQ(parsed.keys[0], key) << SpellKey(key);
  }
  EXPECT_EQ(SpellKey(KeyStroke::Character('<')), "<Lt>");
  EXPECT_EQ(SpellKey(KeyStroke::Character(' ')), "<Space>");
}

TEST(KeysTest, EveryCodeIsSpelledByNumberWhenItHasNoCharacterOrName) {
  struct Case {
    Codes codes;
    std::string spelling;
  } cases[] = {
      {{0, 59}, "<F1>"},
      {{0, 16}, "<0><16>"},              // Alt+Q: a scan code without a key name
      {{1, 200, 255}, "<1><200><255>"},  // Ctrl+A and Latin-1 characters
      {{0}, "<0>"},                      // the 0 of a key whose scan code was never read
      {{'x', 0, 72, 0}, "x<Up><0>"},
      {{27, '<', ' '}, "<Esc><Lt><Space>"},
  };
  for (const Case& c : cases) {
    std::string spelling;
    for (const KeyStroke& key : KeysOfCodes(c.codes)) spelling += SpellKey(key);
    EXPECT_EQ(spelling, c.spelling);
    ParsedKeys parsed = ParseKeys(spelling);
    EXPECT_EQ(parsed.error, "") << spelling;
    // The codes are compared, not the strokes, so it does not matter how the parser groups
    // <0><16>.
    EXPECT_EQ(KeyCodes(parsed.keys), c.codes) << spelling;
  }
  // A number must be decimal and fit in one byte, so 255 is the highest.
  for (std::string bad : {"<256>", "<-1>", "<1000>", "<0x10>"}) {
    EXPECT_NE(ParseKeys(bad).error, "") << bad;
  }
}

// The second argument counts codes, not keys. The codes are x, 0, 59, c and Esc, so 2 ends inside
// F1 and still gives all of it, and 9, past the end, gives every key.
TEST(KeysTest, SpellingThroughACodeTakesTheWholeKeyThatHoldsIt) {
  auto keys = ParseKeys("x<F1>c<Esc>").keys;
  EXPECT_EQ(SpellKeysThrough(keys, 0), "");
  EXPECT_EQ(SpellKeysThrough(keys, 1), "x");
  EXPECT_EQ(SpellKeysThrough(keys, 2), "x<F1>");  // the 0 of F1
  EXPECT_EQ(SpellKeysThrough(keys, 3), "x<F1>");
  EXPECT_EQ(SpellKeysThrough(keys, 4), "x<F1>c");
  EXPECT_EQ(SpellKeysThrough(keys, 9), "x<F1>c<Esc>");
}

// The first code counts whatever it is, even Esc. Each later code adds one until an Esc, which
// adds none and ends the count: x, 0, 59, Esc gives 3.
TEST(KeysTest, ShownPicturesAreOnePerKeyReadInGraphicsUntilEsc) {
  struct Case {
    Codes codes;
    int pictures;
  } cases[] = {
      {{}, 0},                   // the title waits for ever: no picture
      {{'x'}, 1},                // shown, then the keys run out
      {{27}, 1},                 // Esc on the title is any key
      {{'x', 27}, 1},            //
      {{'x', 'c', 'c'}, 3},      // recolours are pictures of their own
      {{'x', 'x', 27, 'x'}, 2},  // keys after Esc are never read
      {{'x', 0, 59, 27}, 3},     // the 0 and the scan code each draw
      {{0, 59}, 2},              // a two-code title key
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountShownPictures(c.codes), c.pictures) << testing::PrintToString(c.codes);
  }
}

}  // namespace
