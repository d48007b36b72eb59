// Turns the bytes a terminal sends for key presses into key codes: characters as
// themselves, the escape sequences of function, cursor and editing keys (xterm, VT220,
// rxvt and the Linux console) as a PC BIOS scan code (Alt+Left and Alt+Right, which xterm
// sends apart from the arrows, as theirs), and Esc followed by a printable character (how
// terminals send Alt+key) as the scan code of Alt with that key. What a
// terminal sends on its own (OSC, DCS and APC strings, X10 and SGR mouse reports, bracketed
// paste markers, the answers to questions) is consumed whole, however long, and gives no
// key: the strings and the control sequences that are no key come out as replies, in the
// order they came. Pasted text itself is keys. It keeps no clock: when a sequence has begun
// and no byte follows for a while, the caller says so with Expire.
//
// The 8-bit forms of the introducers (C1: 0x9B for ESC [, 0x90, 0x9D, 0x9F for the strings,
// 0x9C for ST) count wherever such a byte is no part of a UTF-8 character: typed text
// comes as UTF-8, where bytes 0x80-0xBF only ever follow a lead byte, so a byte 0x80-0x9F
// between characters can be nothing but a control, and one that continues a character
// (typed, or in a string's text) stays part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/utf8.h"
#include "platform/key_stroke.h"

// A string or control sequence the terminal sent that is no key: `introducer` is '[' for a
// control sequence, ']' for OSC, 'P' for DCS, '_' for APC, 'X' for SOS and '^' for PM (these
// two only in their 8-bit forms); `body` the bytes after it, without the string's
// terminator (a control sequence keeps its final byte), in whichever form it came.
struct TerminalReply {
  char introducer;
  std::string body;
  friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

class KeySequenceParser {
 public:
  // The longest reply kept: a string or sequence longer than this is consumed to its end and
  // gives no reply, since no answer to a question of ours is that long; the parser never
  // holds more of it.
  static constexpr std::size_t MaxReplyBytes = 4096;

  // Takes one byte; appends the keys and the replies it completes.
  void Feed(uint8_t byte, std::vector<KeyStroke>& keys, std::vector<TerminalReply>& replies);
  // True when an escape sequence or a multi-byte character has begun and is not complete.
  bool Pending() const { return state_ != State::Ground; }
  // No byte came in time: a lone Esc is the Esc key; Esc with only [, O, ], P or _ after
  // it is Alt with that key; anything else begun (an 8-bit introducer alone too) is dropped.
  void Expire(std::vector<KeyStroke>& keys);

 private:
  enum class State {
    Ground,
    Escape,
    ControlSequence,
    LinuxFunction,
    SingleShift,
    Utf8,
    Mouse,         // an X10 mouse report's three raw bytes
    String,        // an OSC, DCS or APC string, up to its terminator
    StringEscape,  // Esc inside a string: the start of its terminator ST, or of a new sequence
  };

  void Ground(uint8_t byte, std::vector<KeyStroke>& keys);
  void EightBitControl(uint8_t byte);
  void AfterEscape(uint8_t byte, std::vector<KeyStroke>& keys);
  void InString(uint8_t byte, std::vector<TerminalReply>& replies);
  void FinishSequence(uint8_t final_byte, std::vector<KeyStroke>& keys,
                      std::vector<TerminalReply>& replies);
  void FinishString(std::vector<TerminalReply>& replies);
  // Keeps a byte of the body, up to MaxReplyBytes.
  void Keep(uint8_t byte);
  void Reset();

  // A sequence longer than this is no key of ours; its remaining bytes are dropped.
  static constexpr int MaxSequenceBytes = 16;
  static constexpr int MaxNumber = 999;
  static constexpr int MouseReportBytes = 3;

  State state_ = State::Ground;
  int first_number_ = -1;  // the sequence's first numeric parameter; -1: none
  bool in_first_number_ = true;
  // The second numeric parameter, xterm's modifiers of a key (1 + 1 Shift, 2 Alt, 4 Ctrl);
  // -1: none.
  int modifiers_ = -1;
  int separators_ = 0;      // the parameters' separators so far
  bool foreign_ = false;    // not a key of ours: dropped when it ends
  bool eight_bit_ = false;  // begun by a C1 byte, not by Esc
  bool overlong_ = false;   // longer than MaxReplyBytes: no reply when it ends
  // The bytes after the introducer of a sequence, counted up to one more than
  // MaxSequenceBytes; of a string, 0 or 1 (whether any came).
  int sequence_bytes_ = 0;
  char introducer_ = 0;  // of the string or sequence begun: '[', ']', 'P', '_', 'X' or '^'
  std::string body_;     // the bytes of a string or sequence so far, up to MaxReplyBytes
  // A multi-byte character typed, or in a string's text.
  Utf8Decoder utf8_;
};
