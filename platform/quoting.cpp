#include "platform/quoting.h"

#include <cstdint>

namespace {

// The length of the well-formed UTF-8 character of two or more bytes at the start of
// `text`, or 0: overlong forms, surrogates, values past U+10FFFF and the C1 controls
// (U+0080-U+009F, which some terminals obey) are not characters here.
std::size_t PrintableSequenceLength(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  uint8_t second = byte(1);
  bool valid = !(lead == 0xC2 && second < 0xA0) && !(lead == 0xE0 && second < 0xA0) &&
               !(lead == 0xED && second >= 0xA0) && !(lead == 0xF0 && second < 0x90) &&
               !(lead == 0xF4 && second >= 0x90);
  return valid ? length : 0;
}

bool PlainByte(char c) {
  return c >= 0x20 && c < 0x7F && c != '\'';
}

// Every byte plain (a quote too, when `quotes_plain`), or part of a printable character of two
// or more bytes.
bool NeedsNoEscapes(std::string_view text, bool quotes_plain = false) {
  for (std::size_t i = 0; i < text.size();) {
    if (PlainByte(text[i]) || (quotes_plain && text[i] == '\'')) {
      ++i;
      continue;
    }
    std::size_t length = PrintableSequenceLength(text.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string EscapeOf(uint8_t byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    case '\'':
      return "\\'";
    case '\\':
      return "\\\\";
    default:
      break;
  }
  const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                        static_cast<char>('0' + ((byte >> 3) & 7)),
                        static_cast<char>('0' + (byte & 7))};
  return std::string(octal, sizeof octal);
}

}  // namespace

std::string QuotedForMessage(std::string_view text) {
  if (NeedsNoEscapes(text)) return "'" + std::string(text) + "'";
  std::string quoted = "$'";
  for (std::size_t i = 0; i < text.size();) {
    if (PlainByte(text[i]) && text[i] != '\\') {
      quoted += text[i++];
      continue;
    }
    std::size_t length = PrintableSequenceLength(text.substr(i));
    if (length > 0) {
      quoted += text.substr(i, length);
      i += length;
      continue;
    }
    quoted += EscapeOf(static_cast<uint8_t>(text[i++]));
  }
  return quoted + "'";
}

std::string EscapedWhereNeeded(std::string_view text) {
  // A name of the escaped form's shape is escaped too, so that a reader can tell the two.
  if (NeedsNoEscapes(text, true) && !text.starts_with("$'")) return std::string(text);
  return QuotedForMessage(text);
}
