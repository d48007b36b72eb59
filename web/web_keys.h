// How the browser page's key presses become key codes: a KeyboardEvent's `key`, `code` and
// modifier state, translated as the window host translates SDL's key presses (its table).
// Keys the page and the browser need for themselves stay theirs.
#pragma once

#include <string_view>
#include <vector>

#include "hosts/common/window_keys.h"

struct WebKeyPress {
  std::string_view key;   // KeyboardEvent.key: "a", "Enter", "F1", "ArrowUp", ...
  std::string_view code;  // KeyboardEvent.code: "KeyA", "Numpad7", ...
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  bool alt_graph = false;
  bool num_lock = false;
};

struct WebKeyAction {
  enum class Kind {
    Browser,     // the browser's own (a shortcut, a modifier alone, an unknown key)
    FullScreen,  // Alt+Enter: the page switches full screen
    Program,     // `keys` go to the program
  };
  Kind kind = Kind::Browser;
  std::vector<KeyStroke> keys;
};

WebKeyAction TranslateWebKey(const WebKeyPress& press);
