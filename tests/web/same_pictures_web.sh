#!/usr/bin/env bash
# The same seeds, title draws and keys through the native build and the browser build (under
# node) of picture_dump: every picture's framebuffer and DAC must be the same bytes.
#   same_pictures_web.sh NATIVE_PICTURE_DUMP WEB_PICTURE_DUMP_JS
# Exit code 77: no emscripten build tools or node.
set -euo pipefail
native=$1
web=$2
command -v node >/dev/null || { echo "no node: skipped"; exit 77; }
command -v em++ >/dev/null || { echo "no emscripten: skipped"; exit 77; }
[ -f "$web" ] || { echo "$web is missing: run make web"; exit 1; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# Seed, title draws, keys: new pictures, recolours, keys of two codes, Esc at the end or not.
cases=(
  "1 1 x" "2 5 xc" "3 1 x<F1>" "4 17 xcC" "5 2 <Up>x" "6 1 xx" "7 40 x<Esc>" "8 3 cxc"
  "9 1 <Enter>x<Del>" "10 9 x<Space>c" "11 1 <F12>" "12 71 xcx" "13 1 x<Home><End>"
  "14 2 1234" "15 1 x<Tab>" "16 100 xc<F10>" "17 1 <Esc>" "18 6 x<PgDn>c"
  "19 1 xcccc" "4294967295 33 x<Left>"
)
for entry in "${cases[@]}"; do
  read -r seed draws keys <<<"$entry"
  native_status=0
  web_status=0
  native_out=$("$native" "$seed" "$draws" "$keys" "$folder/native") || native_status=$?
  web_out=$(node --no-experimental-fetch "$web" "$seed" "$draws" "$keys" "$folder/web") ||
    web_status=$?
  native_out+=", exit code $native_status"
  web_out+=", exit code $web_status"
  if [ "$native_out" != "$web_out" ] || ! cmp -s "$folder/native" "$folder/web"; then
    echo "seed $seed, title draws $draws, keys $keys: native ($native_out) and browser" \
         "($web_out) differ"
    cmp "$folder/native" "$folder/web" || true
    exit 1
  fi
  [ -s "$folder/native" ] || { echo "seed $seed: no picture"; exit 1; }
  echo "seed $seed, title draws $draws, keys $keys: $native_out, the same bytes"
done
