/*
 * Checks, table by table, how SDL key presses and text input become key codes, which presses the
 * window keeps for itself, and where the picture is placed in a window. A typed character is
 * expected from one side only: a press that yields text translates to nothing, and text is refused
 * while Ctrl or left Alt is held. Presses that toggle full screen, step through pictures or save
 * with Print Screen also translate to nothing. The layout tests compare whole rectangles, given as
 * left, top, width and height.
 */
#include "hosts/common/window_keys.h"

#include <gtest/gtest.h>

#include "hosts/common/window_layout.h"

namespace {

// The modifiers are constants so that a combination such as Ctrl | Shift, which is an int, may
// still initialise a uint16_t inside braces; a value known only at run time would be a narrowing
// error there.
constexpr uint16_t None = KMOD_NONE;
constexpr uint16_t Shift = KMOD_LSHIFT;
constexpr uint16_t Ctrl = KMOD_LCTRL;
constexpr uint16_t Alt = KMOD_LALT;
// Right Alt has two roles: with Q it composes a character and gives no stroke, but with F12 it
// acts as Alt and gives scan code 140.
constexpr uint16_t AltGr = KMOD_RALT;
constexpr uint16_t NumLock = KMOD_NUM;

// Characters and scan codes share the same numbers, so the kind must be compared too: Scan(80) is
// Down, while character 80 is the letter P.
std::optional<KeyStroke> Char(uint8_t code) {
  return KeyStroke::Character(code);
}
std::optional<KeyStroke> Scan(uint8_t code) {
  return KeyStroke::Scan(code);
}
// The press gives no key stroke, either because text input will bring the character or because the
// window uses the key or ignores it.
constexpr std::optional<KeyStroke> Nothing;

struct KeyCase {
  const char* what;
  SDL_Keycode keycode;
  uint16_t modifiers;
  std::optional<KeyStroke> expected;
};

TEST(WindowKeysTest, KeyPressesGiveTheCodesThePcBiosGives) {
  // Modifiers choose between ranges of codes: F1 to F10 start at 59, with Shift at 84, so Ctrl+F10
  // at 103 is the tenth of a range from 94. Ctrl with a letter gives its place in the alphabet, Z
  // being 26. Alt+Left is taken for the pictures, but Alt+Down still reaches the program as 160.
  const KeyCase cases[] = {
      {"Esc", SDLK_ESCAPE, None, Char(27)},
      {"Enter", SDLK_RETURN, None, Char(13)},
      {"keypad Enter", SDLK_KP_ENTER, None, Char(13)},
      {"Backspace", SDLK_BACKSPACE, None, Char(8)},
      {"Tab", SDLK_TAB, None, Char(9)},
      {"Shift+Tab", SDLK_TAB, Shift, Scan(15)},
      {"Ctrl+A", SDLK_a, Ctrl, Char(1)},
      {"Ctrl+Shift+C", SDLK_c, Ctrl | Shift, Char(3)},
      {"Ctrl+Z", SDLK_z, KMOD_RCTRL, Char(26)},
      {"Ctrl+Enter", SDLK_RETURN, Ctrl, Char(10)},
      {"F1", SDLK_F1, None, Scan(59)},
      {"F5", SDLK_F5, None, Scan(63)},
      {"F10", SDLK_F10, None, Scan(68)},
      {"F11", SDLK_F11, None, Scan(133)},
      {"F12", SDLK_F12, None, Scan(134)},
      {"Shift+F1", SDLK_F1, Shift, Scan(84)},
      {"Ctrl+F10", SDLK_F10, Ctrl, Scan(103)},
      {"Alt+F4", SDLK_F4, Alt, Scan(107)},
      {"Alt+F12", SDLK_F12, KMOD_RALT, Scan(140)},
      {"Home", SDLK_HOME, None, Scan(71)},
      {"Up", SDLK_UP, None, Scan(72)},
      {"PgUp", SDLK_PAGEUP, None, Scan(73)},
      {"Left", SDLK_LEFT, None, Scan(75)},
      {"Right", SDLK_RIGHT, None, Scan(77)},
      {"End", SDLK_END, None, Scan(79)},
      {"Down", SDLK_DOWN, None, Scan(80)},
      {"PgDn", SDLK_PAGEDOWN, None, Scan(81)},
      {"Ins", SDLK_INSERT, None, Scan(82)},
      {"Del", SDLK_DELETE, None, Scan(83)},
      {"Shift+Up", SDLK_UP, Shift, Scan(72)},
      {"Ctrl+Left", SDLK_LEFT, Ctrl, Scan(115)},
      {"Alt+Down", SDLK_DOWN, Alt, Scan(160)},
      {"keypad 8 without Num Lock", SDLK_KP_8, None, Scan(72)},
      {"keypad 8 with Num Lock (text input brings 8)", SDLK_KP_8, NumLock, Nothing},
      {"Alt+Q", SDLK_q, Alt, Scan(16)},
      {"Alt+P", SDLK_p, Alt, Scan(25)},
      {"Alt+A", SDLK_a, Alt, Scan(30)},
      {"Alt+L", SDLK_l, Alt, Scan(38)},
      {"Alt+Z", SDLK_z, Alt, Scan(44)},
      {"Alt+M", SDLK_m, Alt, Scan(50)},
      {"Alt+1", SDLK_1, Alt, Scan(120)},
      {"Alt+0", SDLK_0, Alt, Scan(129)},
      {"Alt+Esc", SDLK_ESCAPE, Alt, Scan(1)},
      {"Alt+Backspace", SDLK_BACKSPACE, Alt, Scan(14)},
      {"AltGr+Q composes a character: text input", SDLK_q, AltGr, Nothing},
      {"a: text input", SDLK_a, None, Nothing},
      {"Shift+C: text input", SDLK_c, Shift, Nothing},
      {"Space: text input", SDLK_SPACE, None, Nothing},
      {"left Shift alone", SDLK_LSHIFT, Shift, Nothing},
      {"right Ctrl alone", SDLK_RCTRL, KMOD_RCTRL, Nothing},
      {"left Alt alone", SDLK_LALT, Alt, Nothing},
      {"Caps Lock", SDLK_CAPSLOCK, None, Nothing},
      {"Alt+Enter toggles full screen", SDLK_RETURN, Alt, Nothing},
      {"Alt+Left steps back", SDLK_LEFT, Alt, Nothing},
      {"AltGr+Right steps forward", SDLK_RIGHT, AltGr, Nothing},
      {"Print Screen", SDLK_PRINTSCREEN, None, Nothing},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TranslateKeyPress(c.keycode, c.modifiers), c.expected) << c.what;
  }
}

// Either Enter key with either Alt counts. The same Alt+Enter gives no stroke in the table above,
// so the program does not also read an Enter.
TEST(WindowKeysTest, OnlyAltEnterTogglesFullScreen) {
  EXPECT_TRUE(TogglesFullScreen(SDLK_RETURN, Alt));
  EXPECT_TRUE(TogglesFullScreen(SDLK_KP_ENTER, KMOD_RALT));
  EXPECT_FALSE(TogglesFullScreen(SDLK_RETURN, None));
  EXPECT_FALSE(TogglesFullScreen(SDLK_RETURN, Ctrl));
  EXPECT_FALSE(TogglesFullScreen(SDLK_F11, Alt));
}

TEST(WindowKeysTest, AltLeftAndAltRightStepThroughThePictures) {
  struct Case {
    SDL_Keycode keycode;
    uint16_t modifiers;
    // Empty when the press is no step. An added Shift does not matter, but keypad 4 with Alt is
    // not taken for Left.
    std::optional<PictureStep> step;
  } cases[] = {
      {SDLK_LEFT, Alt, PictureStep::Back},
      {SDLK_RIGHT, Alt, PictureStep::Forward},
      {SDLK_LEFT, KMOD_RALT | Shift, PictureStep::Back},
      {SDLK_LEFT, None, std::nullopt},
      {SDLK_RIGHT, Ctrl, std::nullopt},
      {SDLK_UP, Alt, std::nullopt},
      {SDLK_KP_4, Alt, std::nullopt},
      {SDLK_b, Alt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureStepOf(c.keycode, c.modifiers), c.step) << c.keycode << " " << c.modifiers;
  }
}

TEST(WindowKeysTest, PrintScreenAndCtrlSSaveThePicture) {
  struct Case {
    SDL_Keycode keycode;
    uint16_t modifiers;
    // Print Screen saves with or without Alt. S needs Ctrl on either side and allows Shift, but
    // Alt together with Ctrl rules it out.
    bool saves;
  } cases[] = {
      {SDLK_PRINTSCREEN, None, true}, {SDLK_PRINTSCREEN, Alt, true}, {SDLK_s, Ctrl, true},
      {SDLK_s, KMOD_RCTRL, true},     {SDLK_s, Ctrl | Shift, true},  {SDLK_s, None, false},
      {SDLK_s, Shift, false},         {SDLK_s, Alt, false},          {SDLK_s, Ctrl | Alt, false},
      {SDLK_a, Ctrl, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SavesPicture(c.keycode, c.modifiers), c.saves) << c.keycode << " " << c.modifiers;
  }
}

// Ctrl and left Alt combinations already give their code through the key press, so text arriving
// with them would enter a second one: Alt+Q would give scan code 16 and then q. Right Alt has to
// pass, as its composed characters come only as text.
TEST(WindowKeysTest, TextInputCountsUnlessCtrlOrLeftAltIsHeld) {
  EXPECT_TRUE(TextInputCounts(None));
  EXPECT_TRUE(TextInputCounts(Shift));
  EXPECT_TRUE(TextInputCounts(AltGr));
  EXPECT_TRUE(TextInputCounts(NumLock | KMOD_CAPS));
  EXPECT_FALSE(TextInputCounts(Ctrl));
  EXPECT_FALSE(TextInputCounts(Alt));
}

TEST(WindowKeysTest, TextInputGivesLatin1CodesAndDropsTheRest) {
  struct TextCase {
    const char* utf8;
    std::vector<uint8_t> codes;
  };
  // Some literals are split because a hex escape takes every hex digit after it: "\x80" and "a"
  // written as one would be a single escape. Characters above 0xFF are dropped, and so are
  // controls such as 0x7F and 0x85, though both would fit in a byte. A dropped character does not
  // stop the ones after it.
  const TextCase cases[] = {
      {"c", {99}},
      {"C", {67}},
      {"xy", {120, 121}},
      {" ", {32}},
      {"~", {126}},
      {"\xC3\xA9", {0xE9}},  // é
      {"\xC2\xA0", {0xA0}},  // no-break space
      {"\xE2\x82\xAC", {}},  // the euro sign has no Latin-1 code
      {"\xF0\x9F\x98\x80"
       "a",
       {97}},            // an emoji, then a
      {"\x7F", {}},      // delete
      {"\xC2\x85", {}},  // a control character beyond ASCII
      {"\x80"
       "b",
       {98}},        // a stray continuation byte
      {"\xC3", {}},  // cut short
  };
  for (const TextCase& c : cases) EXPECT_EQ(TextInputCodes(c.utf8), c.codes) << c.utf8;
}

TEST(WindowLayoutTest, PictureIsScaledByWholeNumbersFromTwiceOnOrFittedAtFourToThree) {
  struct LayoutCase {
    int width;
    int height;
    PictureRect expected;
  };
  // The smaller of the two ratios to 640 x 480 decides. For 1919 x 1440 that is 2 of 2 and 3, so
  // the picture is 1280 wide and its left edge is (1919 - 1280) / 2 = 319, rounded down. Below
  // twice it is fitted instead: 1000 x 1000 gives a height of 1000 * 3 / 4 = 750 and a top of 125.
  // An empty window must give an empty rectangle.
  const LayoutCase cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1279, 960, {0, 0, 1279, 959}},  // just short of twice: fitted, not left at once
      {1000, 1000, {0, 125, 1000, 750}},
      {1919, 1440, {319, 240, 1280, 960}},  // twice fits, three times not: whole numbers
      {1920, 1080, {320, 60, 1280, 960}},
      {3840, 2160, {640, 120, 2560, 1920}},
      {2000, 480, {680, 0, 640, 480}},
      {640, 2000, {0, 760, 640, 480}},
      {320, 240, {0, 0, 320, 240}},  // smaller than the screen: fitted, 4:3
      {400, 240, {40, 0, 320, 240}},
      {320, 400, {0, 80, 320, 240}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const LayoutCase& c : cases) {
    EXPECT_EQ(FitPicture(c.width, c.height), c.expected) << c.width << " x " << c.height;
  }
}

// Full screen fills the screen's height; --scale chooses filling or whole numbers anywhere.
TEST(WindowLayoutTest, ScalingPlacesThePictureFilledOrByWholeNumbers) {
  using enum PictureScaling;
  struct PlaceCase {
    PictureScaling scaling;
    // Matters for Default alone; Fit and Integer are tried with both values and keep to their own
    // rule.
    bool filled_by_default;
    int width;
    int height;
    PictureRect expected;
  };
  // 1920 x 1200 shows the difference: filled, the width is 1200 * 4 / 3 = 1600, leaving 160 on
  // each side; by whole numbers it is twice, 1280 x 960 at 320, 120. Integer also holds to whole
  // numbers below twice, so 1000 x 750 keeps a 640 x 480 picture at 180, 135.
  const PlaceCase cases[] = {
      {Default, true, 1920, 1200, {160, 0, 1600, 1200}},
      {Default, false, 1920, 1200, {320, 120, 1280, 960}},
      {Fit, false, 1920, 1200, {160, 0, 1600, 1200}},
      {Fit, true, 1920, 1080, {240, 0, 1440, 1080}},
      {Fit, true, 1280, 1024, {0, 32, 1280, 960}},
      {Integer, true, 1920, 1200, {320, 120, 1280, 960}},
      {Integer, false, 1000, 750, {180, 135, 640, 480}},
      {Integer, true, 3840, 2160, {640, 120, 2560, 1920}},
      {Integer, true, 400, 300, {0, 0, 400, 300}},  // not even once: filled
      {Default, true, 900, 600, {50, 0, 800, 600}},
      {Default, true, 320, 240, {0, 0, 320, 240}},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(PlacePicture(c.scaling, c.filled_by_default, c.width, c.height), c.expected)
        << static_cast<int>(c.scaling) << " " << c.filled_by_default << " " << c.width << " x "
        << c.height;
  }
}

}  // namespace
