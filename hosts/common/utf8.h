// UTF-8 decoding, a byte at a time, as the hosts take in text (terminal input, the
// window's text events, the console font's character table). Only well-formed leads
// begin a character: a stray continuation byte, an overlong lead (C0, C1) or a lead beyond
// U+10FFFF (F5-FF) is dropped; a sequence cut short by a byte that is no continuation is
// dropped and that byte begins anew.
#pragma once

#include <cstdint>

class Utf8Decoder {
 public:
  enum class Step {
    Character,  // Value() is a whole character
    Pending,    // more bytes to come
    Dropped,    // the byte begins no character
    Broken,     // the byte cut a sequence short: feed it again
  };

  Step Feed(uint8_t byte) {
    if (remaining_ > 0) {
      if ((byte & 0xC0) != 0x80) {
        Reset();
        return Step::Broken;
      }
      value_ = (value_ << 6) | (byte & 0x3Fu);
      return --remaining_ == 0 ? Step::Character : Step::Pending;
    }
    if (byte < 0x80) {
      value_ = byte;
      return Step::Character;
    }
    if (byte < 0xC2 || byte > 0xF4) return Step::Dropped;
    remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    value_ = byte & (0x3Fu >> remaining_);
    return Step::Pending;
  }
  // The character after Step::Character.
  uint32_t Value() const { return value_; }
  bool Pending() const { return remaining_ > 0; }
  void Reset() {
    remaining_ = 0;
    value_ = 0;
  }

 private:
  int remaining_ = 0;
  uint32_t value_ = 0;
};
