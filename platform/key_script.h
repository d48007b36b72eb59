// The key syntax of landscape-render: a plain character stands for its own code, a key
// name in angle brackets for a key without a printable character. Parsing is a pure
// function of the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_stroke.h"

struct ParsedKeys {
  std::vector<KeyStroke> keys;
  std::string error;  // empty when the text was valid
};

// Parses KEYS: printable ASCII characters stand for themselves, `<Name>` (any letter case)
// for a named key, `<Lt>` for a literal '<', `<N>` (0-255) for the one code N.
ParsedKeys ParseKeys(std::string_view text);
// The canonical spelling of one key; ParseKeys gives the key back from it.
std::string SpellKey(const KeyStroke& key);
// The codes as keys: 0 and a scan code with a key name as that key, every other code as a
// key of its own. Spelled, they give the codes back.
std::vector<KeyStroke> KeysOfCodes(const std::vector<uint8_t>& codes);
// The canonical spelling of the keys, one after the other.
std::string SpellKeys(const std::vector<KeyStroke>& keys);
// The keys up to and including the one that holds code number `codes_read` (counted from 1):
// the keys that, given again, make the same reads.
std::vector<KeyStroke> KeysThrough(const std::vector<KeyStroke>& keys, std::size_t codes_read);
// The spelling of the keys up to and including the one that holds code number
// `codes_read` (counted from 1): the keys that, given again, make the same reads.
std::string SpellKeysThrough(const std::vector<KeyStroke>& keys, std::size_t codes_read);
// All codes of the keys, in order: what the program reads.
std::vector<uint8_t> KeyCodes(const std::vector<KeyStroke>& keys);
// How many pictures the program shows when it reads these codes, the title's first: one
// before every key read in graphics mode, until Esc or the end of the codes.
int CountShownPictures(const std::vector<uint8_t>& codes);
