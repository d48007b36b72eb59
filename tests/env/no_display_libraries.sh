#!/usr/bin/env bash
# A program that needs no display links no display library: its dynamic section names
# none of SDL, X11, xcb, Wayland, OpenGL or a sound server.
#   no_display_libraries.sh BINARY
set -euo pipefail
binary=$1
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
# Every dynamically linked program here needs the C library; without it the list was not read.
if ! grep -q '^libc\.so' <<<"$needed"; then
  echo "$binary: no NEEDED entries read (readelf failed?)"
  exit 1
fi
display=$(grep -iE 'sdl|x11|xcb|wayland|libgl|egl|asound|pulse|drm' <<<"$needed" || true)
if [ -n "$display" ]; then
  echo "$binary links display libraries:"
  echo "$display"
  exit 1
fi
echo "$(basename "$binary"): $(tr '\n' ' ' <<<"$needed")"
