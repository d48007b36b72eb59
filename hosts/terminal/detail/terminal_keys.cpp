#include "hosts/terminal/detail/terminal_keys.h"

#include <algorithm>

#include "platform/keyboard.h"

namespace {

constexpr uint8_t Escape = 27;
constexpr uint8_t Bell = 7;
constexpr uint8_t Cancel = 24;  // CAN and SUB break off a string
constexpr uint8_t Substitute = 26;
constexpr uint8_t Delete = 127;   // what most terminals send for Backspace
constexpr uint8_t Unknown = '?';  // a character beyond 8 bits
// The 8-bit (C1) forms of ESC P, ESC X, ESC [, ST, ESC ], ESC ^, ESC _ and ESC O.
constexpr uint8_t DeviceControlString = 0x90;
constexpr uint8_t StartOfString = 0x98;
constexpr uint8_t ControlSequenceIntroducer = 0x9B;
constexpr uint8_t StringTerminator = 0x9C;
constexpr uint8_t OperatingSystemCommand = 0x9D;
constexpr uint8_t PrivacyMessage = 0x9E;
constexpr uint8_t ApplicationProgramCommand = 0x9F;
constexpr uint8_t SingleShiftThree = 0x8F;

bool IsEightBitControl(uint8_t byte) {
  return byte >= 0x80 && byte <= 0x9F;
}
bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The number of the VT220 form ESC [ <number> ~; 0: no key.
uint8_t NumberedKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::Home;
    case 2:
      return scan::Insert;
    case 3:
      return scan::Delete;
    case 4:
    case 8:
      return scan::End;
    case 5:
      return scan::PageUp;
    case 6:
      return scan::PageDown;
    case 23:
      return scan::F11;
    case 24:
      return scan::F12;
    default:
      break;
  }
  // F1-F5 are 11-15 and F6-F10 are 17-21: 16 is left out.
  if (number >= 11 && number <= 15) return static_cast<uint8_t>(scan::F1 + number - 11);
  if (number >= 17 && number <= 21) return static_cast<uint8_t>(scan::F1 + 5 + number - 17);
  return 0;
}

// The final letter of ESC [ ... or ESC O ...; 0: no key.
uint8_t LetterKey(uint8_t letter) {
  switch (letter) {
    case 'A':
    case 'a':  // rxvt, with Shift or Ctrl
      return scan::Up;
    case 'B':
    case 'b':
      return scan::Down;
    case 'C':
    case 'c':
      return scan::Right;
    case 'D':
    case 'd':
      return scan::Left;
    case 'H':
      return scan::Home;
    case 'F':
      return scan::End;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<uint8_t>(scan::F1 + letter - 'P');
    default:
      return 0;
  }
}

// xterm's modifiers parameter of a key with Alt alone held.
constexpr int AltModifiers = 3;

// A cursor key's scan code with Alt held, where the hosts take it apart from the key.
uint8_t WithAlt(uint8_t scan_code) {
  if (scan_code == scan::Left) return scan::AltLeft;
  if (scan_code == scan::Right) return scan::AltRight;
  return scan_code;
}

bool IsFinalByte(uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool IsSequenceByte(uint8_t byte) {
  return byte >= 0x20 && byte <= 0x7E;
}

// Alt with the key of a printable character: its scan code; a character whose key has no
// such code (Space, shifted symbols) is the character alone.
KeyStroke AltKey(uint8_t character) {
  auto unshifted = static_cast<uint8_t>(character >= 'A' && character <= 'Z' ? character - 'A' + 'a'
                                                                             : character);
  uint8_t scan_code = AltScanCode(unshifted);
  return scan_code != 0 ? KeyStroke{true, scan_code} : KeyStroke{false, character};
}

}  // namespace

void KeySequenceParser::Reset() {
  state_ = State::Ground;
  first_number_ = -1;
  in_first_number_ = true;
  modifiers_ = -1;
  separators_ = 0;
  foreign_ = false;
  eight_bit_ = false;
  overlong_ = false;
  sequence_bytes_ = 0;
  introducer_ = 0;
  body_.clear();
  utf8_.Reset();
}

void KeySequenceParser::Ground(uint8_t byte, std::vector<KeyStroke>& keys) {
  if (byte == Escape) {
    state_ = State::Escape;
  } else if (byte == Delete) {
    keys.push_back({false, key::Backspace});
  } else if (byte < 0x80) {
    keys.push_back({false, byte});
  } else if (IsEightBitControl(byte)) {
    EightBitControl(byte);
  } else if (utf8_.Feed(byte) == Utf8Decoder::Step::Pending) {
    state_ = State::Utf8;
  }
  // Any other byte cannot begin a character and is dropped.
}

// A C1 byte between characters: the introducers as their 7-bit forms, SOS and PM as
// strings; any other (ST alone among them) is dropped.
void KeySequenceParser::EightBitControl(uint8_t byte) {
  switch (byte) {
    case ControlSequenceIntroducer:
      state_ = State::ControlSequence;
      introducer_ = '[';
      break;
    case SingleShiftThree:
      state_ = State::SingleShift;
      break;
    case DeviceControlString:
    case OperatingSystemCommand:
    case ApplicationProgramCommand:
    case StartOfString:
    case PrivacyMessage:
      state_ = State::String;
      introducer_ = byte == DeviceControlString         ? 'P'
                    : byte == OperatingSystemCommand    ? ']'
                    : byte == ApplicationProgramCommand ? '_'
                    : byte == StartOfString             ? 'X'
                                                        : '^';
      break;
    default:
      return;
  }
  eight_bit_ = true;
}

void KeySequenceParser::Keep(uint8_t byte) {
  if (body_.size() < MaxReplyBytes) {
    body_ += static_cast<char>(byte);
  } else {
    overlong_ = true;
  }
}

void KeySequenceParser::FinishSequence(uint8_t final_byte, std::vector<KeyStroke>& keys,
                                       std::vector<TerminalReply>& replies) {
  uint8_t scan_code = 0;
  if (!foreign_) {
    if (state_ == State::LinuxFunction) {
      if (final_byte >= 'A' && final_byte <= 'E') {
        scan_code = static_cast<uint8_t>(scan::F1 + final_byte - 'A');
      }
    } else if (state_ == State::ControlSequence &&
               (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@')) {
      scan_code = NumberedKey(first_number_);
    } else if (first_number_ <= 1) {
      // Letters carry no number, or 1 followed by the modifiers, which matter only for
      // Alt+Left and Alt+Right.
      scan_code = LetterKey(final_byte);
      if (modifiers_ == AltModifiers) scan_code = WithAlt(scan_code);
    }
  }
  if (scan_code != 0) {
    keys.push_back({true, scan_code});
  } else if (state_ == State::ControlSequence && !overlong_) {
    replies.push_back({'[', body_});
  }
  Reset();
}

void KeySequenceParser::FinishString(std::vector<TerminalReply>& replies) {
  if (!overlong_) replies.push_back({introducer_, body_});
  Reset();
}

// ESC [ and ESC O begin key sequences, ESC ], ESC P and ESC _ the strings of OSC, DCS and
// APC, so Alt with those five keys is told apart only when nothing follows in time (see
// Expire).
void KeySequenceParser::AfterEscape(uint8_t byte, std::vector<KeyStroke>& keys) {
  if (byte == '[') {
    state_ = State::ControlSequence;
    introducer_ = '[';
  } else if (byte == 'O') {
    state_ = State::SingleShift;
  } else if (byte == ']' || byte == 'P' || byte == '_') {
    state_ = State::String;
    introducer_ = static_cast<char>(byte);
  } else if (IsSequenceByte(byte)) {
    keys.push_back(AltKey(byte));
    Reset();
  } else if (byte >= 0x80) {
    // Alt with a character beyond ASCII: the character alone.
    Reset();
    Ground(byte, keys);
  } else {
    // Esc and then a control key: both count, the Esc first.
    keys.push_back({false, key::Escape});
    Reset();
    Ground(byte, keys);
  }
}

// A string ends with ST (ESC \ or 0x9C where it continues no character of the string's
// UTF-8 text), or BEL for an OSC, however long it is; CAN and SUB break it off.
void KeySequenceParser::InString(uint8_t byte, std::vector<TerminalReply>& replies) {
  bool continues_character = utf8_.Pending() && IsContinuation(byte);
  if (utf8_.Feed(byte) == Utf8Decoder::Step::Broken) utf8_.Feed(byte);
  sequence_bytes_ = 1;
  if (byte == Escape) {
    state_ = State::StringEscape;
  } else if ((introducer_ == ']' && byte == Bell) ||
             (byte == StringTerminator && !continues_character)) {
    FinishString(replies);
  } else if (byte == Cancel || byte == Substitute) {
    Reset();
  } else {
    Keep(byte);
  }
}

void KeySequenceParser::Feed(uint8_t byte, std::vector<KeyStroke>& keys,
                             std::vector<TerminalReply>& replies) {
  switch (state_) {
    case State::Ground:
      Ground(byte, keys);
      return;
    case State::Escape:
      AfterEscape(byte, keys);
      return;
    case State::Utf8:
      switch (utf8_.Feed(byte)) {
        case Utf8Decoder::Step::Broken:
          Reset();
          Ground(byte, keys);
          return;
        case Utf8Decoder::Step::Character: {
          uint32_t value = utf8_.Value();
          keys.push_back({false, value <= 0xFF ? static_cast<uint8_t>(value) : Unknown});
          Reset();
          return;
        }
        default:
          return;
      }
    case State::Mouse:
      // Button and position as raw bytes, whatever their value.
      if (++sequence_bytes_ == MouseReportBytes) Reset();
      return;
    case State::String:
      InString(byte, replies);
      return;
    case State::StringEscape:
      // ST is ESC \; an Esc with anything else breaks the string off and begins a sequence.
      if (byte == '\\') {
        FinishString(replies);
        return;
      }
      Reset();
      AfterEscape(byte, keys);
      return;
    case State::ControlSequence:
    case State::LinuxFunction:
    case State::SingleShift:
      break;
  }
  // Inside a sequence: a control byte or Esc breaks it off and counts on its own.
  if (!IsSequenceByte(byte)) {
    Reset();
    Ground(byte, keys);
    return;
  }
  if (state_ == State::ControlSequence && sequence_bytes_ == 0 && byte == '[') {
    state_ = State::LinuxFunction;
    return;
  }
  if (state_ == State::ControlSequence && sequence_bytes_ == 0 && byte == 'M') {
    state_ = State::Mouse;
    return;
  }
  // Counted no further than the point where it is no key, so that no length overflows it.
  if (sequence_bytes_ <= MaxSequenceBytes) ++sequence_bytes_;
  if (sequence_bytes_ > MaxSequenceBytes) foreign_ = true;
  Keep(byte);
  // rxvt ends its keys with Shift by '$', elsewhere an intermediate byte.
  bool rxvt_final = byte == '$' && state_ == State::ControlSequence && !foreign_;
  if (state_ == State::LinuxFunction || IsFinalByte(byte) || rxvt_final) {
    FinishSequence(byte, keys, replies);
  } else if (byte >= '0' && byte <= '9') {
    int digit = byte - '0';
    if (in_first_number_ && !foreign_) {
      first_number_ = first_number_ < 0 ? digit : first_number_ * 10 + digit;
      if (first_number_ > MaxNumber) foreign_ = true;
    } else if (separators_ == 1 && !foreign_) {
      modifiers_ = modifiers_ < 0 ? digit : std::min(modifiers_ * 10 + digit, MaxNumber + 1);
    }
  } else if (byte == ';' || byte == ':') {
    in_first_number_ = false;
    ++separators_;
  } else {
    // Private markers (SGR mouse and other reports) and intermediate bytes: no key of ours.
    foreign_ = true;
  }
}

void KeySequenceParser::Expire(std::vector<KeyStroke>& keys) {
  bool introducer_only = sequence_bytes_ == 0 && !eight_bit_;
  if (state_ == State::Escape) {
    keys.push_back({false, key::Escape});
  } else if (introducer_only && state_ == State::ControlSequence) {
    keys.push_back(AltKey('['));
  } else if (introducer_only && state_ == State::SingleShift) {
    keys.push_back(AltKey('O'));
  } else if (introducer_only && state_ == State::String) {
    keys.push_back(AltKey(static_cast<uint8_t>(introducer_)));
  }
  Reset();
}
