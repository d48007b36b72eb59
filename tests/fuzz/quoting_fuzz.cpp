// Any bytes quoted for a message: the quoted form holds no control character (C0, DEL or a
// C1 control in UTF-8) and reads back, as bash reads $'...', to exactly the bytes given; so
// does a name escaped for a listing, which is otherwise the name itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/quoting.h"

namespace {

bool HoldsAControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
        static_cast<uint8_t>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// The bytes a quoted form stands for, as the shell reads it; aborts on a form it would not
// read as one word.
std::string ReadBack(std::string_view quoted) {
  if (quoted.size() < 2 || quoted.back() != '\'') std::abort();
  if (quoted.front() == '\'') {
    std::string_view inside = quoted.substr(1, quoted.size() - 2);
    if (inside.find('\'') != std::string_view::npos) std::abort();
    return std::string(inside);
  }
  if (!quoted.starts_with("$'")) std::abort();
  std::string_view inside = quoted.substr(2, quoted.size() - 3);
  std::string text;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] == '\'') std::abort();
    if (inside[i] != '\\') {
      text += inside[i];
      continue;
    }
    if (++i == inside.size()) std::abort();
    std::string_view letters = "abtnvfr'\\";
    std::string_view meanings = "\a\b\t\n\v\f\r'\\";
    if (std::size_t at = letters.find(inside[i]); at != std::string_view::npos) {
      text += meanings[at];
      continue;
    }
    if (i + 3 > inside.size()) std::abort();
    int value = 0;
    for (std::size_t digit = i; digit < i + 3; ++digit) {
      if (inside[digit] < '0' || inside[digit] > '7') std::abort();
      value = value * 8 + (inside[digit] - '0');
    }
    text += static_cast<char>(value);
    i += 2;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string quoted = QuotedForMessage(text);
  if (HoldsAControl(quoted) || ReadBack(quoted) != text) std::abort();
  // A listed name is the name itself, or an escaped form that reads back to it.
  std::string listed = EscapedWhereNeeded(text);
  if (HoldsAControl(listed)) std::abort();
  if (listed == text ? text.starts_with("$'") : listed != quoted || !quoted.starts_with("$'")) {
    std::abort();
  }
  return 0;
}
