// Guards in front of three libxkbcommon functions that SDL 2.26's Wayland keyboard calls
// with no keymap or no layout yet: when the compositor gives the window the focus before
// any keymap (sway does once the seat's last used keyboard has gone, while another is
// still there) and when a virtual keyboard holds a key as the window gets the focus.
#pragma once

// Whether the guards stand in front of libxkbcommon's functions for SDL: they do when SDL
// links libxkbcommon (Debian's does), since the program's own definitions come first; an
// SDL that loads libxkbcommon itself calls it past them.
bool KeyboardGuardsInFront();
