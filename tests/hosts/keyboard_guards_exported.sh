#!/bin/sh
# The window host's keyboard guards stand in front of libxkbcommon for SDL only from the
# program's dynamic symbols: each must be defined there.
#   keyboard_guards_exported.sh <landscape>
set -eu
defined=$(readelf --dyn-syms -W "$1" | awk '$7 != "UND" { sub(/@.*/, "", $8); print $8 }')
status=0
for name in xkb_state_update_mask xkb_keymap_key_for_each xkb_keymap_key_get_syms_by_level; do
  if printf '%s\n' "$defined" | grep -qx "$name"; then
    echo "$name: exported"
  else
    echo "FAIL: $1 does not export $name"
    status=1
  fi
done
exit $status
