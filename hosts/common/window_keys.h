// How the window's key presses become key codes: a pure translation over SDL's key codes and
// modifier state, kept apart from the window so that it is tested without a display.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/key_stroke.h"
#include "platform/picture_history.h"

// The codes of a key press that text input does not deliver: Esc, Enter, Backspace, Tab and
// Ctrl+letter as characters; function, cursor and editing keys and Alt+key as scan codes, as
// the PC BIOS gives them. None for keys whose character comes as text input, for modifiers
// alone and for keys the BIOS has no code for.
std::optional<KeyStroke> TranslateKeyPress(SDL_Keycode keycode, uint16_t modifiers);

// Alt+Enter toggles full screen and is not a key.
bool TogglesFullScreen(SDL_Keycode keycode, uint16_t modifiers);

// Alt+Left and Alt+Right step back and forward through the pictures and are not keys.
std::optional<PictureStep> PictureStepOf(SDL_Keycode keycode, uint16_t modifiers);

// PrintScreen and Ctrl+S (also with Shift, not with Alt) save the picture and are not keys:
// most desktops leave Ctrl+S to the program, where PrintScreen is often their own.
bool SavesPicture(SDL_Keycode keycode, uint16_t modifiers);

// Text input typed while Ctrl or the left Alt is held is no character: those presses are
// translated from their key events instead. AltGr (the right Alt) composes characters.
bool TextInputCounts(uint16_t modifiers);

// The character codes of a text input event (UTF-8): each character read as Latin-1; control
// characters and characters beyond Latin-1 give no code.
std::vector<uint8_t> TextInputCodes(std::string_view utf8);
