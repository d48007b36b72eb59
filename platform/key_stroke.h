// One key as it goes from a host through the key queue to the key script and a replay: a
// character, or a key without one (a function, cursor or editing key, Alt with a key), which
// the program reads as 0 and then its scan code, as the PC's BIOS handed it over.
#pragma once

#include <cstdint>

struct KeyStroke {
  bool has_scan_code = false;  // a key without a character: read as 0 and `code`
  uint8_t code = 0;            // the character code, or the scan code

  static constexpr KeyStroke Character(uint8_t code) { return {false, code}; }
  static constexpr KeyStroke Scan(uint8_t scan_code) { return {true, scan_code}; }
  // How many codes the program reads for it.
  constexpr int CodeCount() const { return has_scan_code ? 2 : 1; }
  friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};
