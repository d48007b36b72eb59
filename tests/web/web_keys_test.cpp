/*
 * Checks how a key press reported by a browser is sorted: passed to the program as a key code,
 * used to switch full screen, or left to the browser. One table holds the presses with their
 * expected outcome, and one loop turns each row into a WebKeyPress and runs it through
 * TranslateWebKey. A press for the program must give exactly one key stroke, and the other two
 * kinds must give none.
 */
#include "web/web_keys.h"

#include <gtest/gtest.h>

namespace {

// One bit per modifier, so that a row can join them with |. The enum is unscoped because the
// joined value has to convert to the int in `held`.
enum Held : int { None = 0, Shift = 1, Ctrl = 2, Alt = 4, Meta = 8, AltGraph = 16, NumLock = 32 };

// `key` is what the press means in the user's layout, and `code` is the physical key. Rows where
// the two disagree show which one decides: "a" on KeyQ with Alt still gives the scan code of Q's
// position, while a plain press on Digit2 gives the character in `key`.
struct WebKeyCase {
  const char* what;
  const char* key;
  const char* code;
  int held;
  WebKeyAction::Kind kind;
  KeyStroke expected;  // for Kind::Program
};

constexpr auto Browser = WebKeyAction::Kind::Browser;
constexpr auto FullScreen = WebKeyAction::Kind::FullScreen;
constexpr auto Program = WebKeyAction::Kind::Program;

// For keys that reach the program as a character, control codes included: Ctrl and a letter give
// its place in the alphabet, so Ctrl+A is 1 and Ctrl+Z is 26.
constexpr KeyStroke Char(uint8_t code) {
  return KeyStroke::Character(code);
}
// For keys without a character, and for Alt with a letter, digit or slash. F1 to F10 run from 59
// to 68, and Shift moves F1 to 84.
constexpr KeyStroke Scan(uint8_t code) {
  return KeyStroke::Scan(code);
}

TEST(WebKeysTest, KeyPressesGiveTheWindowsCodesAndLeaveTheBrowserItsShortcuts) {
  // Some rows depend on an order of checks. AltGr arrives together with Alt here and must still
  // give the composed "@", not Alt's scan code. Ctrl+R, Ctrl+W and Ctrl+T stay with the browser
  // although other letters with Ctrl become control codes. A character above 0xFF does not fit the
  // one-byte code, so it is left to the browser.
  const WebKeyCase cases[] = {
      {"a letter", "x", "KeyX", None, Program, Char('x')},
      {"a capital", "X", "KeyX", Shift, Program, Char('X')},
      {"a digit", "7", "Digit7", None, Program, Char('7')},
      {"Space", " ", "Space", None, Program, Char(' ')},
      {"Latin-1", "\xC3\xA9", "Digit2", None, Program, Char(0xE9)},
      {"beyond Latin-1", "\xE2\x82\xAC", "KeyE", AltGraph, Browser, {}},
      {"Esc", "Escape", "Escape", None, Program, Char(27)},
      {"Enter", "Enter", "Enter", None, Program, Char(13)},
      {"Backspace", "Backspace", "Backspace", None, Program, Char(8)},
      {"Tab", "Tab", "Tab", None, Program, Char(9)},
      {"Shift+Tab", "Tab", "Tab", Shift, Program, Scan(15)},
      {"F1", "F1", "F1", None, Program, Scan(59)},
      {"F10", "F10", "F10", None, Program, Scan(68)},
      {"Shift+F1", "F1", "F1", Shift, Program, Scan(84)},
      {"Up", "ArrowUp", "ArrowUp", None, Program, Scan(72)},
      {"Home", "Home", "Home", None, Program, Scan(71)},
      {"PgDn", "PageDown", "PageDown", None, Program, Scan(81)},
      {"Ins", "Insert", "Insert", None, Program, Scan(82)},
      {"Del", "Delete", "Delete", None, Program, Scan(83)},
      {"Ctrl+A", "a", "KeyA", Ctrl, Program, Char(1)},
      {"Ctrl+Z", "z", "KeyZ", Ctrl, Program, Char(26)},
      {"Alt+Q", "q", "KeyQ", Alt, Program, Scan(16)},
      {"Alt+1", "1", "Digit1", Alt, Program, Scan(120)},
      {"Alt+Q on another layout", "a", "KeyQ", Alt, Program, Scan(16)},
      {"Alt+/", "/", "Slash", Alt, Program, Scan(53)},
      {"Alt+Space", " ", "Space", Alt, Program, Char(' ')},
      {"AltGr composes", "@", "KeyQ", Alt | AltGraph, Program, Char('@')},
      {"keypad 7 without Num Lock", "Home", "Numpad7", None, Program, Scan(71)},
      {"keypad 5 without Num Lock", "Clear", "Numpad5", None, Program, Scan(76)},
      {"keypad 7 with Num Lock", "7", "Numpad7", NumLock, Program, Char('7')},
      {"keypad Enter", "Enter", "NumpadEnter", NumLock, Program, Char(13)},
      {"Alt+Enter", "Enter", "Enter", Alt, FullScreen, {}},
      {"Alt+keypad Enter", "Enter", "NumpadEnter", Alt, FullScreen, {}},
      {"F5", "F5", "F5", None, Browser, {}},
      {"F11", "F11", "F11", None, Browser, {}},
      {"F12", "F12", "F12", None, Browser, {}},
      {"Ctrl+R", "r", "KeyR", Ctrl, Browser, {}},
      {"Ctrl+W", "w", "KeyW", Ctrl, Browser, {}},
      {"Ctrl+T", "t", "KeyT", Ctrl, Browser, {}},
      {"Ctrl+Shift+T", "T", "KeyT", Ctrl | Shift, Browser, {}},
      {"Ctrl+Shift+I", "I", "KeyI", Ctrl | Shift, Browser, {}},
      {"Ctrl+Tab", "Tab", "Tab", Ctrl, Browser, {}},
      {"Ctrl+PgDn", "PageDown", "PageDown", Ctrl, Browser, {}},
      {"Ctrl+= (zoom)", "=", "Equal", Ctrl, Browser, {}},
      {"Ctrl+0 (zoom)", "0", "Digit0", Ctrl, Browser, {}},
      {"Alt+Left (back)", "ArrowLeft", "ArrowLeft", Alt, Browser, {}},
      {"Meta+X", "x", "KeyX", Meta, Browser, {}},
      {"Ctrl+1 has no code", "1", "Digit1", Ctrl, Browser, {}},
      {"Shift alone", "Shift", "ShiftLeft", Shift, Browser, {}},
      {"Ctrl alone", "Control", "ControlLeft", Ctrl, Browser, {}},
      {"a dead key", "Dead", "BracketLeft", None, Browser, {}},
      {"an unknown key", "Unidentified", "", None, Browser, {}},
  };
  for (const WebKeyCase& c : cases) {
    // The flags are filled by position and are all of the same type, so a swapped pair would still
    // compile. Keep their order in step with the members of WebKeyPress.
    WebKeyPress press{c.key,
                      c.code,
                      (c.held & Shift) != 0,
                      (c.held & Ctrl) != 0,
                      (c.held & Alt) != 0,
                      (c.held & Meta) != 0,
                      (c.held & AltGraph) != 0,
                      (c.held & NumLock) != 0};
    WebKeyAction action = TranslateWebKey(press);
    EXPECT_EQ(action.kind, c.kind) << c.what;
    if (c.kind == Program) {
      // Ends the test when the count is wrong, because front() on an empty list is undefined. The
      // rows after it are then not run.
      ASSERT_EQ(action.keys.size(), 1u) << c.what;
      EXPECT_EQ(action.keys.front(), c.expected) << c.what;
    } else {
      // A stroke returned here would make one press act twice, in the program and outside it.
      EXPECT_TRUE(action.keys.empty()) << c.what;
    }
  }
}

}  // namespace
