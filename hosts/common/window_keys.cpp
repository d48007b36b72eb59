// The key table of the window host: SDL key codes to the codes a PC BIOS gives for them.
#include "hosts/common/window_keys.h"

#include <array>

#include "hosts/common/utf8.h"
#include "platform/keyboard.h"

namespace {

// A key without a character and its scan codes alone and with Shift, Ctrl and Alt held
// (0: the BIOS gives nothing for that combination).
struct ScanKey {
  // Looked up by exact match, and the four codes are mutually exclusive: TranslateScanKey picks
  // one column by the modifiers held. A 0 in the picked column equals NoKey, so TranslateKeyPress
  // reports no key for it.
  SDL_Keycode keycode;
  uint8_t plain;
  uint8_t shift;
  uint8_t ctrl;
  uint8_t alt;
};

// Keypad keys act as cursor keys while Num Lock is off; with it on, text input brings their
// digits.
constexpr std::array<ScanKey, 33> ScanKeys{{
    {SDLK_F1, scan::F1, 84, 94, 104},
    {SDLK_F2, 60, 85, 95, 105},
    {SDLK_F3, 61, 86, 96, 106},
    {SDLK_F4, 62, 87, 97, 107},
    {SDLK_F5, 63, 88, 98, 108},
    {SDLK_F6, 64, 89, 99, 109},
    {SDLK_F7, 65, 90, 100, 110},
    {SDLK_F8, 66, 91, 101, 111},
    {SDLK_F9, 67, 92, 102, 112},
    {SDLK_F10, scan::F10, 93, 103, 113},
    {SDLK_F11, scan::F11, 135, 137, 139},
    {SDLK_F12, scan::F12, 136, 138, 140},
    {SDLK_HOME, scan::Home, scan::Home, 119, 151},
    {SDLK_UP, scan::Up, scan::Up, 141, 152},
    {SDLK_PAGEUP, scan::PageUp, scan::PageUp, 132, 153},
    {SDLK_LEFT, scan::Left, scan::Left, 115, scan::AltLeft},
    {SDLK_RIGHT, scan::Right, scan::Right, 116, scan::AltRight},
    {SDLK_END, scan::End, scan::End, 117, 159},
    {SDLK_DOWN, scan::Down, scan::Down, 145, 160},
    {SDLK_PAGEDOWN, scan::PageDown, scan::PageDown, 118, 161},
    {SDLK_INSERT, scan::Insert, scan::Insert, 146, 162},
    {SDLK_DELETE, scan::Delete, scan::Delete, 147, 163},
    {SDLK_KP_7, scan::Home, scan::Home, 119, 0},
    {SDLK_KP_8, scan::Up, scan::Up, 141, 0},
    {SDLK_KP_9, scan::PageUp, scan::PageUp, 132, 0},
    {SDLK_KP_4, scan::Left, scan::Left, 115, 0},
    {SDLK_KP_5, 76, 76, 143, 0},
    {SDLK_KP_6, scan::Right, scan::Right, 116, 0},
    {SDLK_KP_1, scan::End, scan::End, 117, 0},
    {SDLK_KP_2, scan::Down, scan::Down, 145, 0},
    {SDLK_KP_3, scan::PageDown, scan::PageDown, 118, 0},
    {SDLK_KP_0, scan::Insert, scan::Insert, 146, 0},
    {SDLK_KP_PERIOD, scan::Delete, scan::Delete, 147, 0},
}};

// The scan codes of Esc, Backspace and Tab, given with Alt held (and Shift+Tab, Ctrl+Tab).
constexpr uint8_t EscapeScan = 1;
constexpr uint8_t BackspaceScan = 14;
constexpr uint8_t TabScan = 15;
constexpr uint8_t CtrlTabScan = 148;
constexpr uint8_t AltTabScan = 165;
// Ctrl+Enter is a line feed and Ctrl+Backspace a delete character.
constexpr uint8_t LineFeed = 10;
constexpr uint8_t DeleteCharacter = 127;

// Scan code 0: the BIOS has no code for the key.
constexpr KeyStroke NoKey = KeyStroke::Scan(0);

constexpr KeyStroke Character(uint8_t code) {
  return KeyStroke::Character(code);
}
constexpr KeyStroke Scan(uint8_t code) {
  return KeyStroke::Scan(code);
}

// True if at least one bit of `which` is set. SDL's KMOD_ALT, KMOD_CTRL and KMOD_SHIFT each
// combine the left and right key, so either side counts; KMOD_LALT is the left Alt alone.
bool Held(uint16_t modifiers, uint16_t which) {
  return (modifiers & which) != 0;
}

// Alt wins over Ctrl and Ctrl over Shift when several are held: F1 gives 94 with Ctrl+Shift and
// 104 once Alt is held too.
KeyStroke TranslateScanKey(const ScanKey& key, uint16_t modifiers) {
  if (Held(modifiers, KMOD_ALT)) return Scan(key.alt);
  if (Held(modifiers, KMOD_CTRL)) return Scan(key.ctrl);
  if (Held(modifiers, KMOD_SHIFT)) return Scan(key.shift);
  return Scan(key.plain);
}

// SDL numbers the keypad keys 1 to 9 and then 0, so the range from SDLK_KP_1 to SDLK_KP_0 covers
// all ten digits.
bool IsKeypadDigit(SDL_Keycode keycode) {
  return (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_0) || keycode == SDLK_KP_PERIOD;
}

// NoKey here means that the key is not one of these four, and TranslateKey then goes on looking.
// Alt+Enter needs no case, as TranslateKey turns it away before calling.
KeyStroke TranslateControlKey(SDL_Keycode keycode, uint16_t modifiers) {
  bool alt = Held(modifiers, KMOD_ALT);
  bool ctrl = Held(modifiers, KMOD_CTRL);
  switch (keycode) {
    case SDLK_ESCAPE:
      return alt ? Scan(EscapeScan) : Character(key::Escape);
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return ctrl ? Character(LineFeed) : Character(key::Enter);
    case SDLK_BACKSPACE:
      if (alt) return Scan(BackspaceScan);
      return ctrl ? Character(DeleteCharacter) : Character(key::Backspace);
    case SDLK_TAB:
      if (alt) return Scan(AltTabScan);
      if (ctrl) return Scan(CtrlTabScan);
      return Held(modifiers, KMOD_SHIFT) ? Scan(TabScan) : Character(key::Tab);
    default:
      return NoKey;
  }
}

KeyStroke TranslateKey(SDL_Keycode keycode, uint16_t modifiers) {
  // Window commands come first, or Alt+Left would be found in ScanKeys and reach the program as a
  // key.
  if (TogglesFullScreen(keycode, modifiers) || PictureStepOf(keycode, modifiers)) return NoKey;
  // The order of the lookups matters: Esc, Enter, Backspace and Tab have SDL key codes below 0x80,
  // as has Delete in ScanKeys, so the Alt branch further down would take them for character keys
  // if it ran earlier.
  if (KeyStroke control = TranslateControlKey(keycode, modifiers); control != NoKey) {
    return control;
  }
  for (const ScanKey& key : ScanKeys) {
    if (key.keycode != keycode) continue;
    // Num Lock decides before the modifiers do: while it is on, the key gives nothing here,
    // whatever else is held.
    if (IsKeypadDigit(keycode) && Held(modifiers, KMOD_NUM)) return NoKey;
    return TranslateScanKey(key, modifiers);
  }
  // Only the left Alt counts, in step with TextInputCounts, which drops text input under the same
  // key; a press with AltGr alone falls through and leaves its character to text input.
  if (Held(modifiers, KMOD_LALT)) {
    if (keycode == SDLK_SPACE) return Character(key::Space);
    // SDL's key codes of character keys are their unshifted ASCII characters.
    if (keycode > 0 && keycode < 0x80) return Scan(AltScanCode(static_cast<uint8_t>(keycode)));
    return NoKey;
  }
  // Ctrl+A to Ctrl+Z give 1 to 26: for Ctrl+C, 'c' - 'a' + 1 = 3.
  if (Held(modifiers, KMOD_CTRL) && keycode >= SDLK_a && keycode <= SDLK_z) {
    return Character(static_cast<uint8_t>(keycode - SDLK_a + 1));
  }
  return NoKey;
}

}  // namespace

std::optional<KeyStroke> TranslateKeyPress(SDL_Keycode keycode, uint16_t modifiers) {
  KeyStroke key = TranslateKey(keycode, modifiers);
  // Also catches the zero entries of ScanKeys, such as Alt with keypad 7 while Num Lock is off.
  if (key == NoKey) return std::nullopt;
  return key;
}

bool TogglesFullScreen(SDL_Keycode keycode, uint16_t modifiers) {
  return (keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER) && Held(modifiers, KMOD_ALT);
}

std::optional<PictureStep> PictureStepOf(SDL_Keycode keycode, uint16_t modifiers) {
  if (!Held(modifiers, KMOD_ALT)) return std::nullopt;
  if (keycode == SDLK_LEFT) return PictureStep::Back;
  if (keycode == SDLK_RIGHT) return PictureStep::Forward;
  return std::nullopt;
}

// TranslateKeyPress does not consult this and gives character 19 for Ctrl+S, so a caller that
// wants the picture saved has to ask here first.
bool SavesPicture(SDL_Keycode keycode, uint16_t modifiers) {
  if (keycode == SDLK_PRINTSCREEN) return true;
  return keycode == SDLK_s && Held(modifiers, KMOD_CTRL) && !Held(modifiers, KMOD_ALT);
}

bool TextInputCounts(uint16_t modifiers) {
  // Either bit is enough to refuse the text, since Held tests for any overlap with the mask.
  return !Held(modifiers, KMOD_CTRL | KMOD_LALT);
}

std::vector<uint8_t> TextInputCodes(std::string_view utf8) {
  std::vector<uint8_t> codes;
  Utf8Decoder decoder;
  for (char byte : utf8) {
    Utf8Decoder::Step step = decoder.Feed(static_cast<uint8_t>(byte));
    // The byte that breaks off an unfinished sequence may itself begin the next character, so it
    // is fed once more; if it is broken again, it is dropped.
    if (step == Utf8Decoder::Step::Broken) step = decoder.Feed(static_cast<uint8_t>(byte));
    if (step != Utf8Decoder::Step::Character) continue;
    uint32_t value = decoder.Value();
    // Latin-1 codes equal the Unicode values up to 0xFF, so the cast below loses nothing: é
    // (U+00E9) gives 233, while € (U+20AC) gives no code. 0x7F to 0x9F are control characters.
    bool printable = (value >= 0x20 && value < 0x7F) || (value >= 0xA0 && value <= 0xFF);
    if (printable) codes.push_back(static_cast<uint8_t>(value));
  }
  return codes;
}
