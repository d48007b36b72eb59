/*
 * Drives KeySequenceParser with the bytes terminals send and checks the key strokes and replies
 * that come out. FeedAll pushes a string in byte by byte and returns the keys it gave; Char and
 * Scan build the keys expected. Bytes that may begin something longer are held, which Pending
 * tells, until further bytes settle them or Expire stands in for the timeout. Many tests then feed
 * an 'x' to see that nothing of the old state is left. Whole sequences form a table that runs as
 * one test per row, while split, unfinished and very long input have tests of their own.
 */
#include "hosts/terminal/detail/terminal_keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

// The false marks the code as a character: ASCII, a control code such as 3 for Ctrl+C, or Latin-1
// such as 0xE9.
constexpr KeyStroke Char(uint8_t code) {
  return {false, code};
}
// The true marks the code as a scan code, which keeps keys of the same number apart: Char(45) is a
// minus sign, Scan(45) is Alt+X.
constexpr KeyStroke Scan(uint8_t code) {
  return {true, code};
}

// Neither resets the parser nor expires it, so a sequence left open here goes on in the next call
// with the same parser. The keys returned are those of this call alone, while replies are added to
// what the caller's vector already holds.
std::vector<KeyStroke> FeedAll(KeySequenceParser& parser, const std::string& bytes,
                               std::vector<TerminalReply>& replies) {
  std::vector<KeyStroke> keys;
  // A char may be signed; the cast gives the parser 0x9b as 155 either way.
  for (char byte : bytes) parser.Feed(static_cast<uint8_t>(byte), keys, replies);
  return keys;
}

// For tests that look at keys alone: replies are dropped, but a reply's byte wrongly given as a
// key still shows in the result.
std::vector<KeyStroke> FeedAll(KeySequenceParser& parser, const std::string& bytes) {
  std::vector<TerminalReply> replies;
  return FeedAll(parser, bytes, replies);
}

struct SequenceCase {
  // Becomes part of the test's name, so two rows must still differ once their spaces and signs
  // have turned into underscores.
  const char* name;
  // May hold a NUL, as the row of an X10 mouse report does: it passes the length, 7, because a
  // plain literal would end at the NUL.
  std::string bytes;
  std::vector<KeyStroke> keys;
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
    // xterm's Alt+Left and Alt+Right: the hosts' steps through the pictures.
    {"xterm alt+left", "\x1b[1;3D", {Scan(scan::AltLeft)}},
    {"xterm alt+right", "\x1b[1;3C", {Scan(scan::AltRight)}},
    {"alt+up stays up", "\x1b[1;3A", {Scan(scan::Up)}},
    {"ctrl+alt+left stays left", "\x1b[1;7D", {Scan(scan::Left)}},
    {"shift+alt+right stays right", "\x1b[1;4C", {Scan(scan::Right)}},
    {"modifiers 33 are not alt", "\x1b[1;33D", {Scan(scan::Left)}},
    {"a third parameter is not alt", "\x1b[1;5;3D", {Scan(scan::Left)}},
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
    // Alt+key: Esc and a printable character in one go.
    {"alt+x", "\x1bx", {Scan(45)}},
    {"alt+shift+q", "\x1bQ", {Scan(16)}},
    {"alt+o is no single shift", "\x1bo", {Scan(24)}},
    {"alt+p is no string", "\x1bp", {Scan(25)}},
    {"alt+c is no recolour",
     "\x1b"
     "c",
     {Scan(46)}},
    {"alt+1",
     "\x1b"
     "1",
     {Scan(120)}},
    {"alt+slash", "\x1b/", {Scan(53)}},
    {"alt+space is space", "\x1b ", {Char(' ')}},
    {"alt+shifted symbol is the symbol", "\x1b!", {Char('!')}},
    {"alt+latin-1 character is the character", "\x1b\xc3\xa9", {Char(0xE9)}},
    {"alt+x twice", "\x1bx\x1bx", {Scan(45), Scan(45)}},
    {"esc then alt+x", "\x1b\x1bx", {Char(key::Escape), Scan(45)}},
    {"esc then enter", "\x1b\r", {Char(key::Escape), Char(key::Enter)}},
    {"utf-8 character within 8 bits", "\xc3\xa9", {Char(0xE9)}},
    {"utf-8 character beyond 8 bits", "\xe2\x82\xac", {Char('?')}},
    // Unknown sequences are dropped whole, and what follows them is read as usual.
    {"unknown letter", "\x1b[Zq", {Char('q')}},
    {"unknown number", "\x1b[16~q", {Char('q')}},
    {"number too large", "\x1b[99999999999~q", {Char('q')}},
    {"mouse report", "\x1b[<0;12;7Mq", {Char('q')}},
    // What terminals send on their own: never a key, never an Esc.
    {"sgr mouse press and release", "\x1b[<0;12;7M\x1b[<0;12;7mq", {Char('q')}},
    {"sgr mouse far off", "\x1b[<35;1000;1000Mq", {Char('q')}},
    {"x10 mouse report", "\x1b[M #!q", {Char('q')}},
    {"x10 mouse report of any bytes", std::string("\x1b[M\0\xff\x1bq", 7), {Char('q')}},
    {"osc reply ended by bel", "\x1b]11;rgb:0000/0000/0000\aq", {Char('q')}},
    {"osc reply ended by st", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\q", {Char('q')}},
    {"osc reply with control bytes", "\x1b]0;a\rb\tc\x1b\\q", {Char('q')}},
    {"dcs reply", "\x1bP1$r0m\x1b\\q", {Char('q')}},
    {"dcs version reply", "\x1bP>|xterm(388)\x1b\\q", {Char('q')}},
    {"bel does not end a dcs", "\x1bPa\ab\x1b\\q", {Char('q')}},
    {"can breaks off a string", "\x1b]0;t\x18q", {Char('q')}},
    {"sub breaks off a string", "\x1bPt\x1aq", {Char('q')}},
    {"esc breaks off a string and begins a key", "\x1b]0;t\x1b[A", {Scan(scan::Up)}},
    {"replies back to back", "\x1b]11;x\a\x1bP1\x1b\\\x1b[<0;1;1Mq", {Char('q')}},
    {"pasted text is keys", "\x1b[200~hi\r\x1b[201~", {Char('h'), Char('i'), Char(key::Enter)}},
    {"private mode report", "\x1b[?1;2cq", {Char('q')}},
    {"unknown single shift", "\x1bOxq", {Char('q')}},
    {"unknown linux console key", "\x1b[[Zq", {Char('q')}},
    {"overlong sequence", "\x1b[" + std::string(40, '1') + "~q", {Char('q')}},
    {"control byte breaks a sequence", "\x1b[1\r", {Char(key::Enter)}},
    {"stray utf-8 continuation", "\x80q", {Char('q')}},
    {"broken utf-8", "\xc3q", {Char('q')}},
    // The 8-bit (C1) introducers and terminator, between characters.
    {"8-bit csi key",
     "\x9b"
     "A",
     {Scan(scan::Up)}},
    {"8-bit csi vt220 key",
     "\x9b"
     "6~",
     {Scan(scan::PageDown)}},
    {"8-bit ss3 key", "\x8fP", {Scan(scan::F1)}},
    {"8-bit device attributes reply", "\x9b?62;4cq", {Char('q')}},
    {"8-bit osc ended by 8-bit st",
     "\x9d"
     "11;rgb:0/0/0\x9cq",
     {Char('q')}},
    {"8-bit osc ended by bel",
     "\x9d"
     "0;t\aq",
     {Char('q')}},
    {"8-bit dcs ended by esc st",
     "\x90"
     "1$r0m\x1b\\q",
     {Char('q')}},
    {"dcs ended by 8-bit st", "\x1bP1$r0m\x9cq", {Char('q')}},
    {"8-bit apc", "\x9fGi=31;OK\x9cq", {Char('q')}},
    {"sos and pm strings", "\x98hi\x9c\x9ehi\x9cq", {Char('q')}},
    {"stray 8-bit st", "\x9cq", {Char('q')}},
    {"other c1 controls", "\x84\x85\x8d\x9aq", {Char('q')}},
    {"can breaks off an 8-bit string", "\x90t\x18q", {Char('q')}},
    {"8-bit csi breaks off a sequence",
     "\x1b[1\x9b"
     "B",
     {Scan(scan::Down)}},
    // Typed characters whose UTF-8 holds bytes of the C1 range stay characters.
    {"utf-8 characters of c1-range bytes",
     "\xc4\x80\xc5\x9b\xc5\x9c\xe2\x80\x9d",
     {Char('?'), Char('?'), Char('?'), Char('?')}},
    {"a typed character's 0x9b begins no sequence",
     "\xc5\x9b?6c",
     {Char('?'), Char('?'), Char('6'), Char('c')}},
    {"latin-1 character after an 8-bit reply", "\x9b?62c\xc3\xa9", {Char(0xE9)}},
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside SequenceCase. It
// makes a failure show the row's name.
void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class SequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// Expire is not called, so a key that came out only at the timeout would be missing from the
// comparison.
TEST_P(SequenceTest, GivesItsKeysAndWaitsForNothing) {
  KeySequenceParser parser;
  EXPECT_EQ(FeedAll(parser, GetParam().bytes), GetParam().keys);
  // The right keys alone are not enough: a parser that gave them but still held something would
  // pass the line above and fail here.
  EXPECT_FALSE(parser.Pending());
}

// The last argument names each test after its row, since GoogleTest takes only letters, digits and
// underscores there: "xterm alt+left" becomes "xterm_alt_left".
INSTANTIATE_TEST_SUITE_P(Terminals, SequenceTest, ::testing::ValuesIn(Sequences),
                         [](const ::testing::TestParamInfo<SequenceCase>& test) {
                           std::string name = test.param.name;
                           for (char& c : name) {
                             // isalnum is undefined for negative values other than EOF, which a
                             // signed char could give it.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(KeySequenceParserTest, LoneEscapeWaitsForTheTimeoutThenIsEscape) {
  KeySequenceParser parser;
  // Esc may be the first byte of a sequence or of an Alt key, so no key may come out yet.
  EXPECT_TRUE(FeedAll(parser, "\x1b").empty());
  EXPECT_TRUE(parser.Pending());
  std::vector<KeyStroke> keys;
  // The timeout decides: with nothing after it, the held Esc was the key itself.
  parser.Expire(keys);
  EXPECT_EQ(keys, std::vector<KeyStroke>{Char(key::Escape)});
  EXPECT_FALSE(parser.Pending());
}

TEST(KeySequenceParserTest, TwoEscapesAreTwoKeys) {
  KeySequenceParser parser;
  // The second Esc settles the first, which comes out at once as a key. The second may itself
  // begin a sequence and is held in its turn.
  EXPECT_EQ(FeedAll(parser, "\x1b\x1b"), std::vector<KeyStroke>{Char(key::Escape)});
  std::vector<KeyStroke> keys;
  // Gives the second Esc alone; the first must not come out again.
  parser.Expire(keys);
  EXPECT_EQ(keys, std::vector<KeyStroke>{Char(key::Escape)});
}

// F12 is Esc [ 24 ~, cut here even between the digits of its number. The 2 has to be kept until
// the 4 makes it 24; a parser that began anew with each read would give '4' and '~' as characters.
TEST(KeySequenceParserTest, SequenceSplitAcrossReadsStillGivesOneKey) {
  KeySequenceParser parser;
  EXPECT_TRUE(FeedAll(parser, "\x1b[").empty());
  EXPECT_TRUE(parser.Pending());
  EXPECT_TRUE(FeedAll(parser, "2").empty());
  EXPECT_EQ(FeedAll(parser, "4~"), std::vector<KeyStroke>{Scan(scan::F12)});
}

TEST(KeySequenceParserTest, UnfinishedSequenceAtTheTimeoutIsDroppedAndParsingGoesOn) {
  for (const std::string begun :
       {"\x1b[1;5", "\x1b[[", "\xe2\x82", "\x1bOx", "\x1b]0;tit", "\x1b]0;t\x1b", "\x1bP1$",
        "\x1b[M", "\x1b[M #", "\x1b[<0;1", "\x1b[200"}) {
    KeySequenceParser parser;
    EXPECT_TRUE(FeedAll(parser, begun).empty()) << begun;
    std::vector<KeyStroke> keys;
    parser.Expire(keys);
    EXPECT_TRUE(keys.empty()) << begun;
    // Were the old state still there, the 'x' would be taken as text of the string or as a byte of
    // the mouse report, and no key would come.
    EXPECT_EQ(FeedAll(parser, "x"), std::vector<KeyStroke>{Char('x')}) << begun;
  }
}

// Esc [, Esc O, Esc ] and Esc P begin sequences and strings; alone at the timeout they were
// Alt with that key.
TEST(KeySequenceParserTest, IntroducerAloneAtTheTimeoutIsAltWithItsKey) {
  // The letters and brackets give the scan code of their key, so Esc O is 24 just as Esc o is. The
  // underscore comes out as its own character, as Esc ! does in the table above.
  const struct {
    std::string begun;
    KeyStroke key;
  } cases[] = {
      {"\x1b[", Scan(26)}, {"\x1bO", Scan(24)},  {"\x1b]", Scan(27)},
      {"\x1bP", Scan(25)}, {"\x1b_", Char('_')},
  };
  for (const auto& c : cases) {
    KeySequenceParser parser;
    EXPECT_TRUE(FeedAll(parser, c.begun).empty()) << c.begun;
    // The same bytes begin a sequence or string, so the Alt key may not be given before the
    // timeout.
    EXPECT_TRUE(parser.Pending()) << c.begun;
    std::vector<KeyStroke> keys;
    parser.Expire(keys);
    EXPECT_EQ(keys, std::vector<KeyStroke>{c.key}) << c.begun;
    // The 'x' has to be a plain character: neither Alt+X, which is Scan(45), nor the first byte of
    // a string that is still open.
    EXPECT_EQ(FeedAll(parser, "x"), std::vector<KeyStroke>{Char('x')}) << c.begun;
  }
}

// A terminal's string or report may come in several reads; until the timeout it is one.
TEST(KeySequenceParserTest, StringsAndAltKeysSplitAcrossReadsAreConsumedWhole) {
  // Each string is one read, and leaving out Expire between them means that the timeout has not
  // passed. In the first row Esc and then x is therefore Alt+X; with the timeout in between it
  // would be Escape and a plain 'x'.
  const struct {
    std::vector<std::string> reads;
    std::vector<KeyStroke> keys;
  } cases[] = {
      {{"\x1b", "x"}, {Scan(45)}},
      {{"\x1b]11;rgb:1/2/3", "\a", "q"}, {Char('q')}},
      {{"\x1b]11;rgb:1/2/3\x1b", "\\q"}, {Char('q')}},
      {{"\x1bP", ">|xterm", "\x1b\\q"}, {Char('q')}},
      {{"\x1b[", "M", " #", "!q"}, {Char('q')}},
      {{"\x1b[<0;1", "2;7", "Mq"}, {Char('q')}},
      {{"\x1b[20", "0~a", "\x1b[201", "~"}, {Char('a')}},
  };
  for (const auto& c : cases) {
    KeySequenceParser parser;
    std::vector<KeyStroke> keys;
    for (const std::string& read : c.reads) {
      // FeedAll returns the keys of one read, so they are gathered here in the order of the reads.
      for (KeyStroke key : FeedAll(parser, read)) keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys) << c.reads.front();
    // The last read has finished what the first began, including the paste, whose closing mark
    // comes in two parts.
    EXPECT_FALSE(parser.Pending()) << c.reads.front();
  }
}

// A string or sequence is consumed to its end however long it is, holding no more than
// MaxReplyBytes of it: up to that length it comes out as a reply, beyond it as nothing, and
// none of its bytes is a key.
TEST(KeySequenceParserTest, LongStringsAndSequencesAreConsumedToTheirEnd) {
  // The longest reply the parser hands out, counted without the introducer and without a string's
  // terminator.
  constexpr std::size_t Cap = KeySequenceParser::MaxReplyBytes;
  const struct {
    std::string introducer;
    std::string terminator;
    char kind;
  } forms[] = {
      {"\x1b]", "\x1b\\", ']'}, {"\x1b]", "\a", ']'},  {"\x9d", "\x9c", ']'},
      {"\x1bP", "\x1b\\", 'P'}, {"\x90", "\x9c", 'P'}, {"\x1b_", "\x1b\\", '_'},
      {"\x9f", "\x9c", '_'},    {"\x1b[?", "c", '['},  {"\x9b?", "c", '['},
  };
  for (const auto& form : forms) {
    // The lengths lie on both sides of the limit. A string's reply is its body, so a body of Cap
    // still fits. A sequence's reply also has the '?' and the 'c', so Cap - 2 is the longest body
    // that fits and Cap - 1 already makes Cap + 1 bytes.
    for (std::size_t length : {Cap - 2, Cap - 1, Cap, std::size_t{1} << 20}) {
      SCOPED_TRACE(testing::PrintToString(form.introducer) + " of " + std::to_string(length));
      KeySequenceParser parser;
      std::vector<TerminalReply> replies;
      // Digits: a sequence's parameters, or a string's text, with 'x' among them to show a
      // byte given as a key.
      std::string body(length, '2');
      // Marks the body at 100, 1097, 2094 and so on. A sequence gets ';' instead, because a letter
      // such as 'x' would be its final byte and end it early.
      for (std::size_t at = 100; at < length; at += 997) body[at] = form.kind == '[' ? ';' : 'x';
      EXPECT_TRUE(FeedAll(parser, form.introducer + body, replies).empty());
      // Also holds for bodies beyond the limit: the parser no longer keeps the text but still has
      // to look for its end.
      EXPECT_TRUE(parser.Pending());
      // The terminator gives no key of its own, and the 'q' behind it shows that ordinary reading
      // has resumed.
      EXPECT_TRUE(FeedAll(parser, form.terminator + "q", replies) ==
                  std::vector<KeyStroke>{Char('q')});
      EXPECT_FALSE(parser.Pending());
      // The sequence's reply keeps its '?' and final byte.
      std::string whole = form.kind == '[' ? "?" + body + "c" : body;
      // Exactly Cap bytes still make a reply.
      if (whole.size() <= Cap) {
        // An ASSERT, as replies[0] below may not be read when the vector is empty.
        ASSERT_EQ(replies.size(), 1U);
        EXPECT_EQ(replies[0], (TerminalReply{form.kind, whole}));
      } else {
        // Too long a reply is dropped whole, not handed out cut short, which could pass for a
        // different answer.
        EXPECT_TRUE(replies.empty());
      }
    }
  }
}

// The answers to questions come out whole, in order, and apart from the keys around them.
TEST(KeySequenceParserTest, StringsAndSequencesThatAreNoKeyComeOutAsReplies) {
  const struct {
    std::string bytes;
    // The kind is the character after Esc in the 7-bit form. An 8-bit introducer gives the same
    // kind, being that character plus 0x40: 0x9d less 0x40 is 0x5d, which is ']'. A string's text
    // comes without its terminator, a sequence's with its final byte.
    std::vector<TerminalReply> replies;
    std::vector<KeyStroke> keys;
  } cases[] = {
      {"\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\", {{']', "4;255;rgb:eeee/eeee/eeee"}}, {}},
      {"a\x1b]4;1;rgb:1/2/3\ab", {{']', "4;1;rgb:1/2/3"}}, {Char('a'), Char('b')}},
      {"\x1bP1$r0;48:2::1:2:3m\x1b\\", {{'P', "1$r0;48:2::1:2:3m"}}, {}},
      {"\x1b_Gi=31;OK\x1b\\x", {{'_', "Gi=31;OK"}}, {Char('x')}},
      {"\x1b[?62;4;22c\x1b[A", {{'[', "?62;4;22c"}}, {Scan(scan::Up)}},
      {"\x1b[6;16;8t\x1b[?2;0;640;480S", {{'[', "6;16;8t"}, {'[', "?2;0;640;480S"}}, {}},
      // BEL ends only an OSC; CAN breaks a string off, and nothing of it comes out.
      {"\x1bPa\ab\x1b\\", {{'P', "a\ab"}}, {}},
      {"\x1b]4;1\x18q", {}, {Char('q')}},
      // The 8-bit forms, and text whose UTF-8 holds 0x9C, the 8-bit ST, in a character.
      {"\x9b?62;4c", {{'[', "?62;4c"}}, {}},
      {"\x9d"
       "4;255;rgb:eeee/eeee/eeee\x9c",
       {{']', "4;255;rgb:eeee/eeee/eeee"}},
       {}},
      {"\x90"
       "1$r0;48:2::1:2:3m\x1b\\",
       {{'P', "1$r0;48:2::1:2:3m"}},
       {}},
      {"\x9d"
       "2;\xc5\x9c\xe2\x80\x9c\x9c",
       {{']', "2;\xc5\x9c\xe2\x80\x9c"}},
       {}},
      {"\x98sos\x9c\x9epm\x9cq", {{'X', "sos"}, {'^', "pm"}}, {Char('q')}},
      {"\x1b]2;\xc5\x9cq\x9c", {{']', "2;\xc5\x9cq"}}, {}},
  };
  for (const auto& c : cases) {
    KeySequenceParser parser;
    std::vector<TerminalReply> replies;
    // Keys and replies go to separate lists, so each is compared in its own order. In the second
    // row the reply stands between 'a' and 'b' in the input, yet the keys are just those two.
    EXPECT_EQ(FeedAll(parser, c.bytes, replies), c.keys) << c.bytes;
    // Compares the whole list, so a row without replies, like the string broken off by CAN, also
    // fails if a part of one comes out.
    EXPECT_EQ(replies, c.replies) << c.bytes;
  }
}

// An 8-bit introducer is no key of its own: alone at the timeout it gives nothing.
TEST(KeySequenceParserTest, EightBitIntroducerAloneAtTheTimeoutIsNoKey) {
  // Introducers of a sequence, a single shift and the kinds of string, each a single byte.
  for (const std::string introducer : {"\x9b", "\x8f", "\x90", "\x9d", "\x9f", "\x98", "\x9e"}) {
    KeySequenceParser parser;
    EXPECT_TRUE(FeedAll(parser, introducer).empty()) << introducer;
    // Held all the same, since the rest may come with the next read.
    EXPECT_TRUE(parser.Pending()) << introducer;
    std::vector<KeyStroke> keys;
    parser.Expire(keys);
    // Here the 8-bit form differs from the 7-bit one: Esc [ alone gives Alt+[ at the timeout, but
    // 0x9b holds no Esc that could have been typed.
    EXPECT_TRUE(keys.empty()) << introducer;
    // If 0x9b were still held, the 'x' would end its sequence and vanish; after 0x9d it would be
    // text of the string.
    EXPECT_EQ(FeedAll(parser, "x"), std::vector<KeyStroke>{Char('x')}) << introducer;
  }
}

// Expire may be called without asking Pending first: an idle parser adds no key, and above all no
// Escape that nobody typed.
TEST(KeySequenceParserTest, ExpireWithNothingBegunGivesNothing) {
  KeySequenceParser parser;
  std::vector<KeyStroke> keys;
  parser.Expire(keys);
  EXPECT_TRUE(keys.empty());
}

}  // namespace
