#include "hosts/window/detail/xkb_guards.h"

#if __has_include(<xkbcommon/xkbcommon.h>)
#include <dlfcn.h>
#include <xkbcommon/xkbcommon.h>

// These definitions take the calls that SDL makes to libxkbcommon: a call that would read
// a keymap or state that is not there does nothing, any other goes on to libxkbcommon's own
// function, found past this program's.
namespace {

template <typename Function>
Function* Real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// Modifiers before any keymap: there is no state to update yet.
extern "C" enum xkb_state_component xkb_state_update_mask(
    struct xkb_state* state, xkb_mod_mask_t depressed_mods, xkb_mod_mask_t latched_mods,
    xkb_mod_mask_t locked_mods, xkb_layout_index_t depressed_layout,
    xkb_layout_index_t latched_layout, xkb_layout_index_t locked_layout) {
  static auto* real = Real<decltype(xkb_state_update_mask)>("xkb_state_update_mask");
  if (state == nullptr || real == nullptr) return static_cast<xkb_state_component>(0);
  return real(state, depressed_mods, latched_mods, locked_mods, depressed_layout, latched_layout,
              locked_layout);
}

// A new layout before any keymap: no keys to walk.
extern "C" void xkb_keymap_key_for_each(struct xkb_keymap* keymap, xkb_keymap_key_iter_t iter,
                                        void* data) {
  static auto* real = Real<decltype(xkb_keymap_key_for_each)>("xkb_keymap_key_for_each");
  if (keymap == nullptr || real == nullptr) return;
  real(keymap, iter, data);
}

// A held key before the first modifiers, which name the layout: SDL asks for the layout
// XKB_LAYOUT_INVALID, which libxkbcommon 1.5 reads out of bounds. No layout, no keysyms.
extern "C" int xkb_keymap_key_get_syms_by_level(struct xkb_keymap* keymap, xkb_keycode_t key,
                                                xkb_layout_index_t layout, xkb_level_index_t level,
                                                const xkb_keysym_t** syms_out) {
  static auto* real =
      Real<decltype(xkb_keymap_key_get_syms_by_level)>("xkb_keymap_key_get_syms_by_level");
  if (keymap == nullptr || layout == XKB_LAYOUT_INVALID || real == nullptr) {
    *syms_out = nullptr;
    return 0;
  }
  return real(keymap, key, layout, level, syms_out);
}

bool KeyboardGuardsInFront() {
  return dlsym(RTLD_DEFAULT, "xkb_state_update_mask") ==
         reinterpret_cast<void*>(&xkb_state_update_mask);
}

#else

bool KeyboardGuardsInFront() {
  return false;
}

#endif
