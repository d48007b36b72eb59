// Turns the bytes a terminal sends for key presses into key codes: characters as
// themselves, the escape sequences of function, cursor and editing keys (xterm, VT220,
// rxvt and the Linux console) as a PC BIOS scan code (Alt+Left and Alt+Right, which xterm
// sends apart from the arrows, as theirs), and Esc followed by a printable character (how
// terminals send Alt+key) as the scan code of Alt with that key. What a
// terminal sends on its own (OSC, DCS and APC strings, X10 and SGR mouse reports, bracketed
// paste markers, the answers to questions) is consumed whole and gives no key: the strings
// and the control sequences that are no key come out as replies, in the order they came.
// Pasted text itself is keys. It keeps no clock: when a sequence has begun and no byte
// follows for a while, the caller says so with Expire.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/utf8.h"
#include "platform/key_stroke.h"

// A string or control sequence the terminal sent that is no key: `introducer` is '[' for a
// control sequence, ']' for OSC, 'P' for DCS, '_' for APC; `body` the bytes after it, without
// the string's terminator (a control sequence keeps its final byte).
struct TerminalReply {
  char introducer;
  std::string body;
  friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

class KeySequenceParser {
 public:
  // Takes one byte; appends the keys and the replies it completes.
  void Feed(uint8_t byte, std::vector<KeyStroke>& keys, std::vector<TerminalReply>& replies);
  // True when an escape sequence or a multi-byte character has begun and is not complete.
  bool Pending() const { return state_ != State::Ground; }
  // No byte came in time: a lone Esc is the Esc key; Esc with only [, O, ], P or _ after
  // it is Alt with that key; anything else begun is dropped.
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
  void AfterEscape(uint8_t byte, std::vector<KeyStroke>& keys);
  void InString(uint8_t byte, std::vector<TerminalReply>& replies);
  void FinishSequence(uint8_t final_byte, std::vector<KeyStroke>& keys,
                      std::vector<TerminalReply>& replies);
  void FinishString(std::vector<TerminalReply>& replies);
  void Reset();

  // A sequence longer than this is no key of ours; its remaining bytes are dropped.
  static constexpr int MaxSequenceBytes = 16;
  static constexpr int MaxNumber = 999;
  // A string or sequence longer than this is no reply of a terminal's: it is given up and
  // the bytes after it are read as keys.
  static constexpr int MaxReplyBytes = 4096;
  static constexpr int MouseReportBytes = 3;

  State state_ = State::Ground;
  int first_number_ = -1;  // the sequence's first numeric parameter; -1: none
  bool in_first_number_ = true;
  // The second numeric parameter, xterm's modifiers of a key (1 + 1 Shift, 2 Alt, 4 Ctrl);
  // -1: none.
  int modifiers_ = -1;
  int separators_ = 0;      // the parameters' separators so far
  bool foreign_ = false;    // not a key of ours: dropped when it ends
  int sequence_bytes_ = 0;  // the bytes after the introducer of a sequence or string
  char introducer_ = 0;     // of the string or sequence begun: '[', ']', 'P' or '_'
  std::string body_;        // the bytes of a string or sequence so far
  Utf8Decoder utf8_;
};
