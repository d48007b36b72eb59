/*
 * Checks what is asked of a terminal at the start, how its answers are told apart from keys, and
 * which colour depth follows from them. Bytes go through one key parser, which splits them into
 * keystrokes and replies; the replies are gathered into a set of answers, and that set, with the
 * TERM and COLORTERM values and the tmux flag, decides the depth. The device attributes reply
 * (DA1) ends the gathering, which is why the questions must put it last. Most cases are rows of
 * one table run through a shared helper; the later tests check the questions, palette colours and
 * forced modes directly.
 */
#include "hosts/terminal/detail/terminal_probe.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace {

using Pixels = ProbeAnswers::Pixels;

// Marks the moment the deadline passes among the reads: later answers are late.
const std::string Deadline = "<deadline>";

// What the terminal host does with the reads that come after the questions: keys kept in
// order, answers taken until the DA1 reply or the deadline, anything later consumed.
struct Outcome {
  ProbeAnswers answers;
  std::vector<KeyStroke> keys;
};

// One parser lives through all reads, so a sequence cut between two of them is joined again: a
// read ending in ESC [?6 and the next one, 5;1c, give the attributes 65 and 1.
Outcome Answer(const std::vector<std::string>& reads) {
  KeySequenceParser parser;
  Outcome outcome;
  bool asking = true;
  for (const std::string& read : reads) {
    if (read == Deadline) {
      // Only the gathering stops here. Later reads are still parsed, so that a late answer is
      // swallowed instead of showing up as keys.
      asking = false;
      continue;
    }
    std::vector<TerminalReply> replies;
    for (char byte : read) parser.Feed(static_cast<uint8_t>(byte), outcome.keys, replies);
    for (const TerminalReply& reply : replies) {
      // Completion is tested before each reply, not each read, so an answer that follows DA1
      // within the same read is already ignored.
      if (asking && !outcome.answers.complete) TakeReply(reply, outcome.answers);
    }
  }
  // Expire is given the key list alone: what it releases at the end of input can add keys but no
  // answer.
  parser.Expire(outcome.keys);
  return outcome;
}

// Byte by byte, as a slow line may deliver them.
std::vector<std::string> Bytes(const std::string& text) {
  std::vector<std::string> reads;
  for (char byte : text) reads.emplace_back(1, byte);
  return reads;
}

// The cell size report (6;17;9t) gives height before width and ends up as Pixels{9, 17}, while the
// sixel size (1000;800) is already width first. The colour read back has the colon form, with an
// empty field before 1:2:3.
const std::string Xterm =
    "\x1bP1$r0;48:2::1:2:3m\x1b\\"
    "\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\"
    "\x1b[?1;0;1024S"
    "\x1b[?2;0;1000;800S"
    "\x1b[6;17;9t"
    "\x1b[?65;1;2;4;6;9;15;22c";
// The same answers in the 8-bit forms (C1 introducers and ST), as xterm sends them after
// S8C1T.
const std::string Xterm8Bit =
    "\x90"
    "1$r0;48:2::1:2:3m\x9c"
    "\x9d"
    "4;255;rgb:eeee/eeee/eeee\x9c"
    "\x9b?1;0;1024S"
    "\x9b?2;0;1000;800S"
    "\x9b"
    "6;17;9t"
    "\x9b?65;1;2;4;6;9;15;22c";
// The palette answer ends in BEL instead of ESC \, and no 24-bit colour is read back.
const std::string Vte = "\x1b]4;255;rgb:eeee/eeee/eeee\a\x1b[?65;1;9c";
// The colour comes back in the semicolon form, the graphics query is answered OK, and the
// attributes end in an empty parameter that must not be kept: the expected list is just 62.
const std::string KittyLike =
    "\x1bP1$r0;48;2;1;2;3m\x1b\\"
    "\x1b_Gi=31;OK\x1b\\"
    "\x1b[6;20;10t"
    "\x1b[?62;c";
// The background set as 1, 2, 3 comes back as palette number 16, so this counts as no 24-bit
// colour although the terminal did answer.
const std::string LostRgb = "\x1bP1$r0;48;5;16m\x1b\\\x1b[?62;22c";
const std::string Da1Only = "\x1b[?1;2c";

// One terminal: its environment, the reads it delivers, and the keys, answers and depth that must
// come out. Each string in reads is one read, so splitting a string tests a sequence cut between
// reads.
struct ReplyCase {
  const char* name;
  const char* term;
  const char* colorterm;
  bool tmux;
  std::vector<std::string> reads;
  ColourDepth depth;
  std::vector<KeyStroke> keys;
  ProbeAnswers answers;
};

// Expected for both the 7-bit and the 8-bit form of the replies, whole or byte by byte.
ProbeAnswers XtermAnswers() {
  ProbeAnswers a;
  a.complete = true;
  a.device_attributes = {65, 1, 2, 4, 6, 9, 15, 22};
  a.rgb_read_back = true;
  a.palette_query = true;
  a.colour_registers = 1024;
  a.sixel_size = Pixels{1000, 800};
  a.cell_pixels = Pixels{9, 17};
  // Each component arrives as eeee and is scaled to a byte: ee is 238.
  a.palette_entries[255] = Rgb{238, 238, 238};
  return a;
}

// DA1 and nothing else. A case in which an answer is refused or malformed expects this plain
// value, so the rejected answer must leave no trace.
ProbeAnswers Da1Answers(std::vector<int> attributes) {
  ProbeAnswers a;
  a.complete = true;
  a.device_attributes = std::move(attributes);
  return a;
}

ProbeAnswers WithCell(ProbeAnswers a, Pixels cell) {
  a.cell_pixels = cell;
  return a;
}

ProbeAnswers With(ProbeAnswers a, bool rgb, bool palette) {
  a.rgb_read_back = rgb;
  a.palette_query = palette;
  return a;
}

// The answer to the query of entry 255 keeps its colour too.
ProbeAnswers WithEntry255(ProbeAnswers a, Rgb colour) {
  a.palette_entries[255] = colour;
  return a;
}

ProbeAnswers KittyAnswers() {
  ProbeAnswers a = With(Da1Answers({62}), true, false);
  a.kitty_graphics = true;
  a.cell_pixels = Pixels{10, 20};
  return a;
}

// The false marks a plain character; the arrow key in the table has true and a scan code.
constexpr KeyStroke Char(uint8_t code) {
  return {false, code};
}

// Most rows share one TERM, so the answers decide: a colour read back gives 24-bit, a palette
// answer alone gives the loaded palette, neither leaves 256 colours. COLORTERM or tmux can still
// give 24-bit without a read-back. Numbers are kept up to the largest int, 2147483647; a cell size
// with one above it is dropped whole, and the answers after it still count. One-digit components
// scale by 17, so 1/2/3 becomes 17, 34, 51.
const ReplyCase Cases[] = {
    {"xterm both answers",
     "xterm-256color",
     "",
     false,
     {Xterm},
     ColourDepth::TrueColour,
     {},
     XtermAnswers()},
    {"vte palette answer only",
     "xterm-256color",
     "",
     false,
     {Vte},
     ColourDepth::LoadedPalette,
     {},
     WithEntry255(With(Da1Answers({65, 1, 9}), false, true), Rgb{238, 238, 238})},
    {"kitty graphics",
     "xterm-kitty",
     "",
     false,
     {KittyLike},
     ColourDepth::TrueColour,
     {},
     KittyAnswers()},
    {"kitty graphics refused",
     "xterm-256color",
     "",
     false,
     {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\" + Da1Only},
     ColourDepth::Palette256,
     {},
     Da1Answers({1, 2})},
    {"read-back lost the colour",
     "xterm-256color",
     "",
     false,
     {LostRgb},
     ColourDepth::Palette256,
     {},
     Da1Answers({62, 22})},
    {"tmux answers only da1",
     "screen-256color",
     "",
     true,
     {Da1Only},
     ColourDepth::TrueColour,
     {},
     Da1Answers({1, 2})},
    {"da1 only, 16-colour term",
     "xterm",
     "",
     false,
     {Da1Only},
     ColourDepth::Palette16,
     {},
     Da1Answers({1, 2})},
    {"no answer at all",
     "xterm-256color",
     "",
     false,
     {Deadline},
     ColourDepth::Palette256,
     {},
     ProbeAnswers{}},
    {"no answer, colorterm says 24-bit",
     "xterm-256color",
     "truecolor",
     false,
     {Deadline},
     ColourDepth::TrueColour,
     {},
     ProbeAnswers{}},
    {"answers in 8-bit forms",
     "xterm-256color",
     "",
     false,
     {Xterm8Bit},
     ColourDepth::TrueColour,
     {},
     XtermAnswers()},
    {"8-bit answers byte by byte",
     "xterm-256color",
     "",
     false,
     Bytes(Xterm8Bit),
     ColourDepth::TrueColour,
     {},
     XtermAnswers()},
    {"a string of a megabyte before the answers",
     "xterm-256color",
     "",
     false,
     {"\x1bP" + std::string(1 << 20, 'x'), "\x1b\\" + Xterm},
     ColourDepth::TrueColour,
     {},
     XtermAnswers()},
    {"cells of the largest int",
     "xterm-256color",
     "",
     false,
     {"\x1b[6;2147483647;2147483647t\x1b[?62;4c"},
     ColourDepth::Palette256,
     {},
     WithCell(Da1Answers({62, 4}), Pixels{2147483647, 2147483647})},
    {"cells past the largest int",
     "xterm-256color",
     "",
     false,
     {"\x1b[6;2147483648;16t\x1b[6;16;99999999999t\x1b[?62;4c"},
     ColourDepth::Palette256,
     {},
     Da1Answers({62, 4})},
    {"answers byte by byte",
     "xterm-256color",
     "",
     false,
     Bytes(Xterm),
     ColourDepth::TrueColour,
     {},
     XtermAnswers()},
    {"answers mixed with keys",
     "xterm-256color",
     "",
     false,
     {"a\x1b]4;255;rgb:1/2/3\x1b\\b\x1b[A", "c\x1b[?6", "5;1c", "d"},
     ColourDepth::LoadedPalette,
     {Char('a'), Char('b'), {true, scan::Up}, Char('c'), Char('d')},
     WithEntry255(With(Da1Answers({65, 1}), false, true), Rgb{17, 34, 51})},
    {"late answers after the deadline",
     "xterm-256color",
     "",
     false,
     {"x", Deadline, Vte, "\x1b[?1;0;256S\x1b", "[?65;4c", "y"},
     ColourDepth::Palette256,
     {Char('x'), Char('y')},
     ProbeAnswers{}},
    {"answers after da1 are too late",
     "xterm-256color",
     "",
     false,
     {Da1Only + Vte},
     ColourDepth::Palette256,
     {},
     Da1Answers({1, 2})},
    {"garbage",
     "xterm-256color",
     "",
     false,
     {"\x1bP0$r\x1b\\\x1b]4;x\x1b\\\x1b[?1;3;0S\x1b[6;0;0t\x1b_G;OK\x1b\\\x1b[?2;0;-5;9S\x1b[>1;2c",
      "\x1b]4;255;\x1b\\q", Deadline},
     ColourDepth::Palette256,
     {Char('q')},
     ProbeAnswers{}},
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it instead of
// dumping the bytes of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTest, GivesTheModeAndTheKeysAndNoStrayKey) {
  const ReplyCase& c = GetParam();
  Outcome outcome = Answer(c.reads);
  // Compared as a whole, so an answer filled in by mistake fails as surely as a missing one.
  EXPECT_EQ(outcome.answers, c.answers);
  // Order and number must match exactly; a single reply byte taken for a key fails here.
  EXPECT_EQ(outcome.keys, c.keys);
  EXPECT_EQ(ChooseColourDepth(c.term, c.colorterm, c.tmux, outcome.answers), c.depth);
}

// GoogleTest wants unique test names without spaces or punctuation, so "da1 only, 16-colour term"
// becomes da1_only__16_colour_term. Two cases whose names differ only in punctuation would
// collide.
INSTANTIATE_TEST_SUITE_P(Terminals, ReplyTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ReplyCase>& test) {
                           std::string name = test.param.name;
                           for (char& c : name) {
                             // isalnum is undefined for negative values other than EOF, which a
                             // plain char can hold, hence the cast.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(ProbeQuestionsTest, AskEveryQuestionInOneWriteWithDeviceAttributesLast) {
  std::string questions(ProbeQuestions());
  const char* asked[] = {"\x1b[48;2;1;2;3m", "\x1bP$qm\x1b\\", "\x1b]4;255;?\x1b\\",
                         "\x1b[?1;1;0S",     "\x1b[?2;1;0S",   "a=q",
                         "\x1b[16t"};
  for (const char* question : asked) {
    EXPECT_NE(questions.find(question), std::string::npos) << question;
  }
  // The attributes are reset after the read-back, and DA1 is the very last.
  EXPECT_LT(questions.find("\x1bP$qm"), questions.find("\x1b[0m"));
  // The DA1 question is three bytes long, so its last occurrence at size - 3 means that nothing
  // follows it. Its reply ends the gathering, and the answer to a question placed after it would
  // be ignored.
  EXPECT_EQ(questions.rfind("\x1b[c"), questions.size() - 3);
}

TEST(ProbeQuestionsTest, InsideAMultiplexerAskNothingItWouldShow) {
  std::string questions(ProbeQuestions(true));
  EXPECT_EQ(questions.find("\x1b_"), std::string::npos) << "an APC string: tmux's pane title";
  EXPECT_EQ(questions.find("\x1bP"), std::string::npos) << "a DCS string: shown by screen";
  // The palette, sixel size and cell size questions are CSI or OSC strings and are still asked;
  // the colour read-back (DCS) and the graphics query (APC) are left out.
  for (const char* question : {"\x1b]4;255;?\x1b\\", "\x1b[?2;1;0S", "\x1b[16t"}) {
    EXPECT_NE(questions.find(question), std::string::npos) << question;
  }
  EXPECT_EQ(questions.rfind("\x1b[c"), questions.size() - 3);
  const struct {
    const char* term;
    bool tmux, screen, inside;
  } cases[] = {
      {"xterm-256color", false, false, false}, {"xterm-256color", true, false, true},
      {"xterm-256color", false, true, true},   {"screen-256color", false, false, true},
      {"tmux-256color", false, false, true},   {"screen", false, false, true},
      {"linux", false, false, false},          {"xterm-kitty", false, false, false},
  };
  // Either flag is enough whatever TERM says, and so is a TERM of the screen or tmux kind with
  // neither flag set.
  for (const auto& c : cases) {
    EXPECT_EQ(InMultiplexer(c.term, c.tmux, c.screen), c.inside)
        << c.term << " " << c.tmux << " " << c.screen;
  }
}

TEST(ProbeQuestionsTest, PaletteQuestionsAskEachEntryOnceWithDeviceAttributesLast) {
  for (int count : {16, 256}) {
    std::string questions = PaletteQuestions(count);
    std::size_t queries = 0;
    for (auto at = questions.find("\x1b]4;"); at != std::string::npos;
         at = questions.find("\x1b]4;", at + 1)) {
      ++queries;
    }
    EXPECT_EQ(queries, static_cast<std::size_t>(count));
    EXPECT_NE(questions.find("\x1b]4;0;?\x1b\\"), std::string::npos);
    // The count alone would also accept a range shifted by one, such as 1 to 16, so the first and
    // the last entry are looked for by name.
    EXPECT_NE(questions.find("\x1b]4;" + std::to_string(count - 1) + ";?\x1b\\"),
              std::string::npos);
    EXPECT_EQ(questions.rfind("\x1b[c"), questions.size() - 3);
  }
}

// xterm answers with four hex digits a component, others with two or one; anything else is
// no answer.
TEST(PaletteAnswersTest, ReadsEachEntryInAnyNumberOfDigits) {
  // A component is scaled by the largest value its digits can hold and rounded: 8 of f gives 136,
  // 800 of fff gives 127.5 and so 128. Five digits are refused. Entry 256 is looked up at 255 to
  // show that it is not clamped to the last one, and the OSC 10 reply at 10 to show that its
  // number is not taken for an entry.
  const struct {
    std::string reply;
    int entry;
    std::optional<Rgb> colour;
  } cases[] = {
      {"\x1b]4;1;rgb:cdcd/0000/0000\x1b\\", 1, Rgb{205, 0, 0}},
      {"\x1b]4;12;rgb:5c/5c/ff\a", 12, Rgb{92, 92, 255}},
      {"\x1b]4;0;rgb:f/8/0\x1b\\", 0, Rgb{255, 136, 0}},
      {"\x1b]4;200;rgb:fff/000/800\x1b\\", 200, Rgb{255, 0, 128}},
      {"\x1b]4;7;rgb:12345/0/0\x1b\\", 7, std::nullopt},
      {"\x1b]4;7;rgb:zz/00/00\x1b\\", 7, std::nullopt},
      {"\x1b]4;7;rgb:ff/00\x1b\\", 7, std::nullopt},
      {"\x1b]4;256;rgb:ff/00/00\x1b\\", 255, std::nullopt},
      {"\x1b]4;7;#ff0000\x1b\\", 7, std::nullopt},
      {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\", 10, std::nullopt},
  };
  for (const auto& c : cases) {
    Outcome outcome = Answer({c.reply + Da1Only});
    EXPECT_EQ(outcome.answers.palette_entries[static_cast<std::size_t>(c.entry)], c.colour)
        << c.reply.substr(1);
    // A refused reply must still be consumed whole, with none of its characters passed on as typed
    // keys.
    EXPECT_TRUE(outcome.keys.empty());
  }
}

TEST(ChooseColourDepthTest, FixedColoursAreTheBestThatLoadNoEntry) {
  ProbeAnswers palette_only = With(Da1Answers({65}), false, true);
  // With this TERM and only a palette answer, the normal choice is the loaded palette; the fixed
  // choice steps down to 256 colours, and for plain xterm to 16.
  EXPECT_EQ(FixedColourDepth("xterm-256color", "", false, palette_only), ColourDepth::Palette256);
  EXPECT_EQ(FixedColourDepth("xterm-256color", "", false, XtermAnswers()), ColourDepth::TrueColour);
  EXPECT_EQ(FixedColourDepth("xterm-256color", "truecolor", false, palette_only),
            ColourDepth::TrueColour);
  EXPECT_EQ(FixedColourDepth("xterm", "", false, palette_only), ColourDepth::Palette16);
  // The normal choice for the Linux console is its loadable palette, which is ruled out here as
  // well.
  EXPECT_EQ(FixedColourDepth("linux", "", false, ProbeAnswers{}), ColourDepth::Palette16);
}

TEST(ForcedColoursTest, NamesTheFourModesAndNothingElse) {
  // An empty value is valid and forces nothing, which the valid flag tells apart from a wrong
  // value, as both have no depth. Names must match exactly, including case and spaces, and 16
  // means the console's loaded palette when TERM is linux.
  const struct {
    const char* value;
    const char* term;
    bool valid;
    std::optional<ColourDepth> depth;
  } cases[] = {
      {"", "xterm", true, std::nullopt},
      {"24bit", "xterm", true, ColourDepth::TrueColour},
      {"palette", "xterm", true, ColourDepth::LoadedPalette},
      {"256", "xterm", true, ColourDepth::Palette256},
      {"16", "xterm", true, ColourDepth::Palette16},
      {"16", "linux", true, ColourDepth::ConsolePalette},
      {"truecolor", "xterm", false, std::nullopt},
      {"24BIT", "xterm", false, std::nullopt},
      {" 256", "xterm", false, std::nullopt},
  };
  for (const auto& c : cases) {
    ForcedColours forced = ParseForcedColours(c.value, c.term);
    EXPECT_EQ(forced.valid, c.valid) << c.value;
    EXPECT_EQ(forced.depth, c.depth) << c.value;
  }
}

TEST(ChooseColourDepthTest, AsksNeitherDumbTerminalsNorTheLinuxConsole) {
  EXPECT_FALSE(AsksTerminal("dumb"));
  EXPECT_FALSE(AsksTerminal("linux"));
  EXPECT_TRUE(AsksTerminal("xterm-256color"));
  EXPECT_EQ(ChooseColourDepth("linux", "", false, ProbeAnswers{}), ColourDepth::ConsolePalette);
  // Even a full set of xterm answers gives a dumb terminal no depth: TERM overrules them.
  EXPECT_EQ(ChooseColourDepth("dumb", "", false, XtermAnswers()), std::nullopt);
}

}  // namespace
