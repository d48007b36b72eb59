#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

// Evdev's key codes are eight below XKB's.
constexpr xkb_keycode_t KeyA = KEY_A + 8;

void CountKey(xkb_keymap* /*keymap*/, xkb_keycode_t /*key*/, void* count) {
  ++*static_cast<int*>(count);
}

struct Keyboard {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref};
  // The rules' default layout (us) from xkb-data.
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{
      xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS),
      xkb_keymap_unref};
  std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state{xkb_state_new(keymap.get()),
                                                               xkb_state_unref};
};

// The guards of hosts/window/detail/xkb_guards.cpp, which this binary links in front of
// libxkbcommon (keyboard_guards_exported.sh checks that landscape exports them). What SDL
// 2.26 calls before any keymap, and for a key held before the first modifiers:
TEST(KeyboardGuards, CallsWithoutStateKeymapOrLayoutDoNothing) {
  EXPECT_EQ(xkb_state_update_mask(nullptr, 1, 0, 0, 0, 0, 0), 0);
  int keys = 0;
  xkb_keymap_key_for_each(nullptr, CountKey, &keys);
  EXPECT_EQ(keys, 0);
  const xkb_keysym_t* syms = &KeyA;
  EXPECT_EQ(xkb_keymap_key_get_syms_by_level(nullptr, KeyA, 0, 0, &syms), 0);
  EXPECT_EQ(syms, nullptr);

  Keyboard keyboard;
  ASSERT_NE(keyboard.keymap, nullptr);
  syms = &KeyA;
  EXPECT_EQ(
      xkb_keymap_key_get_syms_by_level(keyboard.keymap.get(), KeyA, XKB_LAYOUT_INVALID, 0, &syms),
      0);
  EXPECT_EQ(syms, nullptr);
}

TEST(KeyboardGuards, OtherCallsReachLibxkbcommon) {
  Keyboard keyboard;
  ASSERT_NE(keyboard.state, nullptr);
  xkb_mod_mask_t shift = 1U << xkb_keymap_mod_get_index(keyboard.keymap.get(), XKB_MOD_NAME_SHIFT);
  EXPECT_NE(
      xkb_state_update_mask(keyboard.state.get(), shift, 0, 0, 0, 0, 0) & XKB_STATE_MODS_DEPRESSED,
      0);
  EXPECT_EQ(xkb_state_key_get_one_sym(keyboard.state.get(), KeyA), XKB_KEY_A);
  const xkb_keysym_t* syms = nullptr;
  ASSERT_EQ(xkb_keymap_key_get_syms_by_level(keyboard.keymap.get(), KeyA, 0, 0, &syms), 1);
  EXPECT_EQ(syms[0], XKB_KEY_a);
  int keys = 0;
  xkb_keymap_key_for_each(keyboard.keymap.get(), CountKey, &keys);
  EXPECT_GT(keys, 100);
}

}  // namespace
