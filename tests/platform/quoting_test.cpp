/*
 * Pins down how text with odd bytes is made printable. QuotedForMessage puts quotes round whatever
 * it is given, while EscapedWhereNeeded hands a harmless name back as it is. Two tables fix the
 * exact output, malformed UTF-8 included; the last test lets Bash decode the quoted text and
 * compares the bytes, for which it needs bash and a writable /tmp.
 */
#include "platform/quoting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct QuotingCase {
  std::string text;
  std::string quoted;
};

// One control byte, apostrophe or malformed sequence moves the whole text from '...' to $'...',
// where a backslash must be doubled: a\b keeps its single backslash, but with a line end after it
// becomes a\\b\n.
TEST(QuotingTest, OddBytesAreEscapesAndTheRestStaysReadable) {
  const QuotingCase cases[] = {
      {"", "''"},
      {"red", "'red'"},
      {"with space", "'with space'"},
      {"a\\b", "'a\\b'"},
      {"caf\xC3\xA9", "'caf\xC3\xA9'"},            // é
      {"\xE2\x82\xAC", "'\xE2\x82\xAC'"},          // €
      {"\xF0\x9F\x8C\x84", "'\xF0\x9F\x8C\x84'"},  // a four-byte character
      {"\x1B[31mred", "$'\\033[31mred'"},
      {"it's", "$'it\\'s'"},
      {"a\\b\n", "$'a\\\\b\\n'"},
      {"\a\b\t\n\v\f\r", "$'\\a\\b\\t\\n\\v\\f\\r'"},
      {std::string("nul\0x", 5), "$'nul\\000x'"},
      {"\x7F", "$'\\177'"},
      {"\xC3", "$'\\303'"},                             // cut short
      {"\xC3(", "$'\\303('"},                           // no continuation
      {"\xC0\xAF", "$'\\300\\257'"},                    // overlong '/'
      {"\xE0\x80\xAF", "$'\\340\\200\\257'"},           // overlong '/'
      {"\xED\xA0\x80", "$'\\355\\240\\200'"},           // a surrogate
      {"\xF4\x90\x80\x80", "$'\\364\\220\\200\\200'"},  // past U+10FFFF
      {"\xC2\x9B"
       "2J",
       "$'\\302\\2332J'"},                   // C1 CSI
      {"\xC2\xA0\x1B", "$'\xC2\xA0\\033'"},  // no-break space kept beside an escape
  };
  for (const QuotingCase& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(QuotedForMessage(c.text), c.quoted);
  }
}

// Here an apostrophe alone calls for no escape. A printable name that itself starts with $' does,
// or it could not be told from escaped output.
TEST(QuotingTest, ListedNamesAreEscapedOnlyWhereTheyMustBe) {
  const QuotingCase cases[] = {
      {"p-001.png", "p-001.png"},
      {"with space.png", "with space.png"},
      {"it's.png", "it's.png"},
      {"caf\xC3\xA9.png", "caf\xC3\xA9.png"},
      {"a\\b", "a\\b"},
      {"$x.png", "$x.png"},
      {"\x1B[31mred.png", "$'\\033[31mred.png'"},
      {"two\nlines.png", "$'two\\nlines.png'"},
      {"it's\t.png", "$'it\\'s\\t.png'"},
      {"\xC3.png", "$'\\303.png'"},
      {"\xC2\x9B"
       "2J",
       "$'\\302\\2332J'"},
      {"$'a'", "$'$\\'a\\''"},  // the escaped form's shape
  };
  for (const QuotingCase& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(EscapedWhereNeeded(c.text), c.quoted);
  }
}

// Bash reads every quoted form back as the bytes it was made of.
TEST(QuotingTest, TheShellReadsTheQuotedTextBack) {
  std::string every_byte;
  // Starts at 1, as a shell argument cannot hold a NUL byte.
  for (int byte = 1; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const std::string& text :
       {std::string("plain"), std::string("it's \x1B[31m\\red\n"), every_byte}) {
    SCOPED_TRACE(QuotedForMessage(text));
    char script[] = "/tmp/quoting-XXXXXX";
    int descriptor = mkstemp(script);
    ASSERT_GE(descriptor, 0);
    // With %s, printf neither interprets backslashes in the text nor adds a line end.
    std::string command = "printf %s " + QuotedForMessage(text);
    ASSERT_EQ(write(descriptor, command.data(), command.size()),
              static_cast<ssize_t>(command.size()));
    close(descriptor);
    // popen runs sh, which need not know $'...', so bash is named and reads the command from the
    // file.
    std::FILE* shell = popen(("bash " + std::string(script)).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string read_back;
    // An int keeps byte 255 apart from EOF.
    for (int c; (c = std::fgetc(shell)) != EOF;) read_back += static_cast<char>(c);
    EXPECT_EQ(pclose(shell), 0);
    unlink(script);
    EXPECT_EQ(read_back, text);
  }
}

}  // namespace
