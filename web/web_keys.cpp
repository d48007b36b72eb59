#include "web/web_keys.h"

#include <array>

namespace {

struct NamedKey {
  std::string_view name;
  SDL_Keycode keycode;
};

// KeyboardEvent.key of the keys without a character.
constexpr std::array<NamedKey, 26> NamedKeys{{
    {"Escape", SDLK_ESCAPE},
    {"Enter", SDLK_RETURN},
    {"Backspace", SDLK_BACKSPACE},
    {"Tab", SDLK_TAB},
    {"F1", SDLK_F1},
    {"F2", SDLK_F2},
    {"F3", SDLK_F3},
    {"F4", SDLK_F4},
    {"F5", SDLK_F5},
    {"F6", SDLK_F6},
    {"F7", SDLK_F7},
    {"F8", SDLK_F8},
    {"F9", SDLK_F9},
    {"F10", SDLK_F10},
    {"F11", SDLK_F11},
    {"F12", SDLK_F12},
    {"Home", SDLK_HOME},
    {"End", SDLK_END},
    {"PageUp", SDLK_PAGEUP},
    {"PageDown", SDLK_PAGEDOWN},
    {"ArrowUp", SDLK_UP},
    {"ArrowDown", SDLK_DOWN},
    {"ArrowLeft", SDLK_LEFT},
    {"ArrowRight", SDLK_RIGHT},
    {"Insert", SDLK_INSERT},
    {"Delete", SDLK_DELETE},
}};

// KeyboardEvent.code of the keypad keys that act as cursor keys while Num Lock is off.
constexpr std::array<NamedKey, 12> KeypadKeys{{
    {"Numpad0", SDLK_KP_0},
    {"Numpad1", SDLK_KP_1},
    {"Numpad2", SDLK_KP_2},
    {"Numpad3", SDLK_KP_3},
    {"Numpad4", SDLK_KP_4},
    {"Numpad5", SDLK_KP_5},
    {"Numpad6", SDLK_KP_6},
    {"Numpad7", SDLK_KP_7},
    {"Numpad8", SDLK_KP_8},
    {"Numpad9", SDLK_KP_9},
    {"NumpadDecimal", SDLK_KP_PERIOD},
    {"NumpadEnter", SDLK_KP_ENTER},
}};

// KeyboardEvent.code of the punctuation keys, with the unshifted character of a US layout,
// which is what SDL's key code of a character key is.
constexpr std::array<NamedKey, 12> PunctuationKeys{{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Backslash", '\\'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
    {"Space", ' '},
}};

SDL_Keycode Find(const auto& table, std::string_view name) {
  for (const NamedKey& entry : table) {
    if (entry.name == name) return entry.keycode;
  }
  return SDLK_UNKNOWN;
}

// The unshifted character key under `code` ("KeyQ", "Digit1", "Minus"): what Ctrl and Alt
// combine with, whatever the layout makes of it.
SDL_Keycode CharacterKeycode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return code[3] - 'A' + 'a';
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
    return code[5];
  }
  return Find(PunctuationKeys, code);
}

// Reloading, closing, opening tabs and windows, zooming, history and the developer tools.
bool BrowserShortcut(const WebKeyPress& press, SDL_Keycode keycode) {
  if (press.meta) return true;
  if (keycode == SDLK_F5 || keycode == SDLK_F11 || keycode == SDLK_F12) return true;
  if (press.ctrl) {
    if (keycode == SDLK_TAB || keycode == SDLK_PAGEUP || keycode == SDLK_PAGEDOWN) return true;
    SDL_Keycode character = CharacterKeycode(press.code);
    constexpr std::string_view Shortcuts = "rwtnlq=-0";
    if (character > 0 && character < 0x80 &&
        Shortcuts.find(static_cast<char>(character)) != std::string_view::npos) {
      return true;
    }
    if (press.key == "+") return true;
    if (press.shift && (character == 'i' || character == 'j' || character == 'c')) return true;
  }
  if (press.alt && (keycode == SDLK_LEFT || keycode == SDLK_RIGHT || keycode == SDLK_HOME ||
                    keycode == SDLK_F4)) {
    return true;
  }
  return false;
}

uint16_t Modifiers(const WebKeyPress& press) {
  uint16_t modifiers = 0;
  if (press.shift) modifiers |= KMOD_LSHIFT;
  if (press.ctrl) modifiers |= KMOD_LCTRL;
  // AltGr composes characters, as the right Alt does in the window.
  if (press.alt && !press.alt_graph) modifiers |= KMOD_LALT;
  if (press.num_lock) modifiers |= KMOD_NUM;
  return modifiers;
}

WebKeyAction Program(std::vector<KeyStroke> keys) {
  if (keys.empty()) return {};
  return {WebKeyAction::Kind::Program, std::move(keys)};
}

}  // namespace

WebKeyAction TranslateWebKey(const WebKeyPress& press) {
  uint16_t modifiers = Modifiers(press);
  SDL_Keycode keycode = Find(KeypadKeys, press.code);
  // With Num Lock on a keypad digit is its character, which `key` holds.
  bool keypad_digit = keycode != SDLK_UNKNOWN && keycode != SDLK_KP_ENTER && press.num_lock;
  if (keycode == SDLK_UNKNOWN || keypad_digit) keycode = Find(NamedKeys, press.key);
  bool is_character = keycode == SDLK_UNKNOWN;
  if (is_character) keycode = CharacterKeycode(press.code);
  if (BrowserShortcut(press, keycode)) return {};
  if (TogglesFullScreen(keycode, modifiers)) return {WebKeyAction::Kind::FullScreen, {}};
  if (!is_character || !TextInputCounts(modifiers)) {
    std::optional<KeyStroke> key = TranslateKeyPress(keycode, modifiers);
    if (!key) return {};
    return Program({*key});
  }
  // A character: `key` holds it as typed (one character; names such as "Shift" or "Dead"
  // are longer and give nothing).
  std::vector<uint8_t> codes = TextInputCodes(press.key);
  if (codes.size() != 1) return {};
  return Program({KeyStroke::Character(codes.front())});
}
