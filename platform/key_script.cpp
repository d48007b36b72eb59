/*
 * Turns key text into key strokes and back, and strokes into the codes the program reads. Parsing
 * and spelling share one name table, searched by name in one direction and by stroke in the other.
 * Codes can be regrouped into strokes, cut after a given number of reads and spelled again, so a
 * run can be repeated from its text. The functions keep no state between calls.
 */
#include "platform/key_script.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

#include "platform/keyboard.h"
#include "platform/quoting.h"

namespace {

struct KeyName {
  std::string_view name;
  bool scan;  // true: 0 and this scan code; false: this one character code
  uint8_t code;
};

constexpr uint8_t LessThan = '<';

// The size must equal the number of entries: a spare slot would have an empty name, and <> would
// then match it.
constexpr std::array<KeyName, 28> KeyNames{{
    {"Esc", false, key::Escape},
    {"Enter", false, key::Enter},
    {"Space", false, key::Space},
    {"Tab", false, key::Tab},
    {"Backspace", false, key::Backspace},
    {"Lt", false, LessThan},
    {"F1", true, scan::F1},
    {"F2", true, scan::F1 + 1},
    {"F3", true, scan::F1 + 2},
    {"F4", true, scan::F1 + 3},
    {"F5", true, scan::F1 + 4},
    {"F6", true, scan::F1 + 5},
    {"F7", true, scan::F1 + 6},
    {"F8", true, scan::F1 + 7},
    {"F9", true, scan::F1 + 8},
    {"F10", true, scan::F10},
    {"F11", true, scan::F11},
    {"F12", true, scan::F12},
    {"Up", true, scan::Up},
    {"Down", true, scan::Down},
    {"Left", true, scan::Left},
    {"Right", true, scan::Right},
    {"Home", true, scan::Home},
    {"End", true, scan::End},
    {"PgUp", true, scan::PageUp},
    {"PgDn", true, scan::PageDown},
    {"Ins", true, scan::Insert},
    {"Del", true, scan::Delete},
}};

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

KeyStroke KeyOf(const KeyName& name) {
  return {name.scan, name.code};
}

// Bytes from 128 up fail one of the two bounds whether char is signed or not.
bool IsPlainCharacter(char c) {
  return c >= ' ' && c <= '~' && c != LessThan;
}

// A code by its decimal number, for codes that have neither a character nor a name here:
// control characters, Latin-1 characters and scan codes without a key name.
std::optional<uint8_t> NumberedCode(std::string_view name) {
  // Three digits keep the value at 999 or less, so the sum cannot overflow before the range check.
  // Leading zeros are accepted: 007 gives 7.
  if (name.empty() || name.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > UINT8_MAX) return std::nullopt;
  return static_cast<uint8_t>(value);
}

std::optional<KeyStroke> NamedKey(std::string_view name) {
  auto known = std::find_if(KeyNames.begin(), KeyNames.end(), [&](const KeyName& key_name) {
    return SameNameIgnoringCase(key_name.name, name);
  });
  if (known != KeyNames.end()) return KeyOf(*known);
  // A number is one character code even when it equals a scan code; the 0 before a scan code has
  // to be written as a key of its own.
  if (auto code = NumberedCode(name)) return KeyStroke::Character(*code);
  return std::nullopt;
}

}  // namespace

ParsedKeys ParseKeys(std::string_view text) {
  ParsedKeys parsed;
  for (std::size_t position = 0; position < text.size();) {
    char c = text[position];
    if (c == LessThan) {
      std::size_t close = text.find('>', position);
      if (close == std::string_view::npos) {
        return {{}, "'<' without a closing '>' in the keys; a literal '<' is written <Lt>"};
      }
      // In a<Up> the bracket is at 1 and the close at 4, so the name is the 2 characters from 2
      // and parsing goes on at 5.
      std::string_view name = text.substr(position + 1, close - position - 1);
      auto key = NamedKey(name);
      if (!key) {
        return {
            {},
            "unknown key name " + QuotedForMessage("<" + std::string(name) + ">") + " in the keys"};
      }
      parsed.keys.push_back(*key);
      position = close + 1;
    } else if (IsPlainCharacter(c)) {
      parsed.keys.push_back(KeyStroke::Character(static_cast<uint8_t>(c)));
      ++position;
    } else {
      char code[8];
      // Without the cast a negative char would be widened with its sign and print as eight hex
      // digits, too long for the buffer.
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(c));
      return {{},
              std::string("character ") + code +
                  " in the keys is not a plain character: printable ASCII or a <Name>"};
    }
  }
  return parsed;
}

std::string SpellKey(const KeyStroke& key) {
  for (const KeyName& name : KeyNames) {
    // The table comes before the plain characters, so a space is spelled <Space>. The comparison
    // includes has_scan_code, so a character never takes the name of a scan key with the same
    // number.
    if (KeyOf(name) == key) return "<" + std::string(name.name) + ">";
  }
  auto c = static_cast<char>(key.code);
  std::string spelling =
      IsPlainCharacter(c) ? std::string(1, c) : "<" + std::to_string(key.code) + ">";
  // A scan code without a name is spelled as its two codes: 16 gives <0><16>, which parses as two
  // character keys that yield the same codes.
  return key.has_scan_code ? "<0>" + spelling : spelling;
}

std::vector<KeyStroke> KeysOfCodes(const std::vector<uint8_t>& codes) {
  std::vector<KeyStroke> keys;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // A 0 at the end, or before a code that is no named scan key, stays a character, and the code
    // after it is looked at afresh.
    if (codes[i] == 0 && i + 1 < codes.size()) {
      KeyStroke pair = KeyStroke::Scan(codes[i + 1]);
      if (std::any_of(KeyNames.begin(), KeyNames.end(),
                      [&](const KeyName& name) { return KeyOf(name) == pair; })) {
        keys.push_back(pair);
        ++i;
        continue;
      }
    }
    keys.push_back(KeyStroke::Character(codes[i]));
  }
  return keys;
}

std::string SpellKeys(const std::vector<KeyStroke>& keys) {
  std::string spelling;
  for (const KeyStroke& key : keys) spelling += SpellKey(key);
  return spelling;
}

std::vector<KeyStroke> KeysThrough(const std::vector<KeyStroke>& keys, std::size_t codes_read) {
  std::vector<KeyStroke> through;
  std::size_t codes = 0;
  for (const KeyStroke& key : keys) {
    // The test comes before the key is added, so a key is never split: with codes_read 1 and a
    // scan key first, that key is kept whole and the next one is left out. A count of 0 gives no
    // keys, and one past the end gives all.
    if (codes >= codes_read) break;
    through.push_back(key);
    codes += static_cast<std::size_t>(key.CodeCount());
  }
  return through;
}

std::string SpellKeysThrough(const std::vector<KeyStroke>& keys, std::size_t codes_read) {
  return SpellKeys(KeysThrough(keys, codes_read));
}

std::vector<uint8_t> KeyCodes(const std::vector<KeyStroke>& keys) {
  std::vector<uint8_t> codes;
  for (const KeyStroke& key : keys) {
    if (key.has_scan_code) codes.push_back(0);
    codes.push_back(key.code);
  }
  return codes;
}

int CountShownPictures(const std::vector<uint8_t>& codes) {
  if (codes.empty()) return 0;
  // The search skips the first code, so an Esc there still counts one picture. The codes a, b, Esc
  // give 2, as do a and b alone.
  auto end = std::find(codes.begin() + 1, codes.end(), key::Escape);
  return static_cast<int>(end - codes.begin());
}
