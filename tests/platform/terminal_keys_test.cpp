/*
 * Feeds raw terminal bytes to a KeySequenceParser and compares the keys it gives. A table covers
 * input that arrives complete. The tests after it cover input that stops midway: the parser keeps
 * what was begun between calls and reports it through Pending(), until more bytes finish it or
 * Expire() settles it. No test waits for real time; calling Expire() stands for the timeout.
 */
#include "platform/hosts/terminal_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

// The first member tells the two kinds of key apart: false for a character code, true for a scan
// code.
constexpr TerminalKey Char(uint8_t code) {
  return {false, code};
}
constexpr TerminalKey Scan(uint8_t code) {
  return {true, code};
}

// Returns only the keys that these bytes completed. The parser belongs to the caller, so a
// sequence begun in one call can be finished in the next.
std::vector<TerminalKey> FeedAll(KeySequenceParser& parser, const std::string& bytes) {
  std::vector<TerminalKey> keys;
  // Where char is signed, a byte such as \xc3 is negative; the cast makes it 195.
  for (char byte : bytes) parser.Feed(static_cast<uint8_t>(byte), keys);
  return keys;
}

struct SequenceCase {
  const char* name;
  // Built from a literal, so a zero byte would cut the case short. A hex escape also takes in
  // every hex digit after it: "\x1b" followed directly by A to F or a digit needs a split literal.
  std::string bytes;
  // In the order given. For the two-byte UTF-8 case, \xc3 carries 3 and \xa9 carries 41, and 3 *
  // 64 + 41 = 233 = 0xE9. The three-byte case is 0x20AC, which does not fit in 8 bits and becomes
  // a question mark.
  std::vector<TerminalKey> keys;
};

// Whole sequences, as terminals send them in one go; none may leave the parser waiting.
const SequenceCase Sequences[] = {
    {"letters", "aZ1 ", {Char('a'), Char('Z'), Char('1'), Char(' ')}},
    {"enter is 13", "\r", {Char(key::Enter)}},
    {"backspace as delete", "\x7f", {Char(key::Backspace)}},
    {"backspace as ctrl+h", "\b", {Char(key::Backspace)}},
    {"tab", "\t", {Char(key::Tab)}},
    {"ctrl+c is a character", "\x03", {Char(3)}},
    {"xterm up", "\x1b[A", {Scan(scan::Up)}},
    {"xterm down", "\x1b[B", {Scan(scan::Down)}},
    {"xterm right", "\x1b[C", {Scan(scan::Right)}},
    {"xterm left", "\x1b[D", {Scan(scan::Left)}},
    {"application cursor up", "\x1bOA", {Scan(scan::Up)}},
    {"application cursor left", "\x1bOD", {Scan(scan::Left)}},
    {"ctrl+up with modifiers", "\x1b[1;5A", {Scan(scan::Up)}},
    {"rxvt shift+right", "\x1b[c", {Scan(scan::Right)}},
    {"xterm home", "\x1b[H", {Scan(scan::Home)}},
    {"xterm end", "\x1b[F", {Scan(scan::End)}},
    {"application home", "\x1bOH", {Scan(scan::Home)}},
    {"application end", "\x1bOF", {Scan(scan::End)}},
    {"vt220 home", "\x1b[1~", {Scan(scan::Home)}},
    {"vt220 insert", "\x1b[2~", {Scan(scan::Insert)}},
    {"vt220 delete", "\x1b[3~", {Scan(scan::Delete)}},
    {"vt220 end", "\x1b[4~", {Scan(scan::End)}},
    {"page up", "\x1b[5~", {Scan(scan::PageUp)}},
    {"page down", "\x1b[6~", {Scan(scan::PageDown)}},
    {"rxvt home", "\x1b[7~", {Scan(scan::Home)}},
    {"rxvt end", "\x1b[8~", {Scan(scan::End)}},
    {"shift+delete", "\x1b[3;2~", {Scan(scan::Delete)}},
    {"rxvt shift+page up", "\x1b[5$", {Scan(scan::PageUp)}},
    {"xterm f1", "\x1bOP", {Scan(scan::F1)}},
    {"xterm f2", "\x1bOQ", {Scan(scan::F1 + 1)}},
    {"xterm f3", "\x1bOR", {Scan(scan::F1 + 2)}},
    {"xterm f4", "\x1bOS", {Scan(scan::F1 + 3)}},
    {"xterm shift+f1", "\x1b[1;2P", {Scan(scan::F1)}},
    {"vt220 f1", "\x1b[11~", {Scan(scan::F1)}},
    {"vt220 f5", "\x1b[15~", {Scan(scan::F1 + 4)}},
    {"f6", "\x1b[17~", {Scan(scan::F1 + 5)}},
    {"f10", "\x1b[21~", {Scan(scan::F10)}},
    {"f11", "\x1b[23~", {Scan(scan::F11)}},
    {"f12", "\x1b[24~", {Scan(scan::F12)}},
    {"ctrl+f12", "\x1b[24;5~", {Scan(scan::F12)}},
    {"linux console f1", "\x1b[[A", {Scan(scan::F1)}},
    {"linux console f5", "\x1b[[E", {Scan(scan::F1 + 4)}},
    {"sequences back to back", "\x1b[A\x1b[6~x", {Scan(scan::Up), Scan(scan::PageDown), Char('x')}},
    {"esc then a character", "\x1bx", {Char(key::Escape), Char('x')}},
    {"esc then enter", "\x1b\r", {Char(key::Escape), Char(key::Enter)}},
    {"utf-8 character within 8 bits", "\xc3\xa9", {Char(0xE9)}},
    {"utf-8 character beyond 8 bits", "\xe2\x82\xac", {Char('?')}},
    // Unknown sequences are dropped whole, and what follows them is read as usual.
    {"unknown letter", "\x1b[Zq", {Char('q')}},
    {"unknown number", "\x1b[16~q", {Char('q')}},
    {"number too large", "\x1b[99999999999~q", {Char('q')}},
    {"mouse report", "\x1b[<0;12;7Mq", {Char('q')}},
    {"private mode report", "\x1b[?1;2cq", {Char('q')}},
    {"unknown single shift", "\x1bOxq", {Char('q')}},
    {"unknown linux console key", "\x1b[[Zq", {Char('q')}},
    {"overlong sequence", "\x1b[" + std::string(40, '1') + "~q", {Char('q')}},
    {"control byte breaks a sequence", "\x1b[1\r", {Char(key::Enter)}},
    {"stray utf-8 continuation", "\x80q", {Char('q')}},
    {"broken utf-8", "\xc3q", {Char('q')}},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SequenceCase. It
// keeps raw control bytes out of failure messages.
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// Dropped sequences are followed by a q in the table, so a parser that swallowed too much or too
// little shows up as a wrong key list.
TEST_P(SequenceTest, GivesItsKeysAndWaitsForNothing) {
  KeySequenceParser parser;
  EXPECT_EQ(FeedAll(parser, GetParam().bytes), GetParam().keys);
  EXPECT_FALSE(parser.Pending());
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// "ctrl+up with modifiers" becomes "ctrl_up_with_modifiers", so two case names must not differ in
// punctuation alone.
INSTANTIATE_TEST_SUITE_P(Terminals, SequenceTest, ::testing::ValuesIn(Sequences),
                         [](const ::testing::TestParamInfo<SequenceCase>& test) {
                           std::string name = test.param.name;
                           for (char& c : name) {
                             // isalnum is undefined for negative values other than EOF, hence the
                             // cast.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// An Esc byte may be the key itself or the start of a sequence, so the parser cannot answer until
// more bytes or the timeout come.
TEST(KeySequenceParserTest, LoneEscapeWaitsForTheTimeoutThenIsEscape) {
  KeySequenceParser parser;
  EXPECT_TRUE(FeedAll(parser, "\x1b").empty());
  EXPECT_TRUE(parser.Pending());
  std::vector<TerminalKey> keys;
  parser.Expire(keys);
  EXPECT_EQ(keys, std::vector<TerminalKey>{Char(key::Escape)});
  EXPECT_FALSE(parser.Pending());
}

TEST(KeySequenceParserTest, TwoEscapesAreTwoKeys) {
  KeySequenceParser parser;
  // The second Esc shows that the first was a key, which is given at once. The second is then held
  // back in its turn, until Expire().
  EXPECT_EQ(FeedAll(parser, "\x1b\x1b"), std::vector<TerminalKey>{Char(key::Escape)});
  std::vector<TerminalKey> keys;
  parser.Expire(keys);
  EXPECT_EQ(keys, std::vector<TerminalKey>{Char(key::Escape)});
}

// The cuts fall after the bracket and inside the number: the 2 has to be kept so that the 4 makes
// it 24, which is F12.
TEST(KeySequenceParserTest, SequenceSplitAcrossReadsStillGivesOneKey) {
  KeySequenceParser parser;
  EXPECT_TRUE(FeedAll(parser, "\x1b[").empty());
  EXPECT_TRUE(parser.Pending());
  EXPECT_TRUE(FeedAll(parser, "2").empty());
  EXPECT_EQ(FeedAll(parser, "4~"), std::vector<TerminalKey>{Scan(scan::F12)});
}

TEST(KeySequenceParserTest, UnfinishedSequenceAtTheTimeoutIsDroppedAndParsingGoesOn) {
  // The last one is the first two bytes of a three-byte UTF-8 character, which must be dropped
  // like an escape sequence.
  for (const std::string begun : {"\x1b[", "\x1b[1;5", "\x1bO", "\x1b[[", "\xe2\x82"}) {
    KeySequenceParser parser;
    EXPECT_TRUE(FeedAll(parser, begun).empty()) << begun;
    std::vector<TerminalKey> keys;
    parser.Expire(keys);
    // Unlike a lone Esc, a sequence that got further does not turn into an Escape key.
    EXPECT_TRUE(keys.empty()) << begun;
    // Shows that the state was reset: an x straight after "\x1bO" would otherwise be swallowed as
    // part of an unknown sequence.
    EXPECT_EQ(FeedAll(parser, "x"), std::vector<TerminalKey>{Char('x')}) << begun;
  }
}

// A host may run into its timeout with no input begun, and this must not make up an Escape.
TEST(KeySequenceParserTest, ExpireWithNothingBegunGivesNothing) {
  KeySequenceParser parser;
  std::vector<TerminalKey> keys;
  parser.Expire(keys);
  EXPECT_TRUE(keys.empty());
}

}  // namespace
