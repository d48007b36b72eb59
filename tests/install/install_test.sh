#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, runs the installed programs from an empty
# folder (no driver file there), then removes the installation from its manifest.
# A hardened build (the release preset's, which `make install` installs) is checked for it.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION HARDENED(0|1) ICON_SIZE...
set -u
build=$1
source=$2
version=$3
hardened=$4
shift 4
scratch=$(mktemp -d)
manifest=$build/install_manifest.txt
# A real installation's manifest is kept and put back, so `make uninstall` still finds it.
[ -f "$manifest" ] && cp "$manifest" "$scratch/manifest.kept"
restore() {
  if [ -f "$scratch/manifest.kept" ]; then cp "$scratch/manifest.kept" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$scratch"
}
trap restore EXIT
root=$scratch/root
failures=0
check() {  # check WHAT COMMAND...: the command must succeed
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

if ! DESTDIR=$root cmake --install "$build" --prefix /usr > "$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL cmake --install"
  exit 1
fi

for file in bin/landscape bin/landscape-render share/landscape/SVGA256.BGI \
  share/man/man6/landscape.6 share/man/man1/landscape-render.1 \
  share/applications/landscape.desktop share/metainfo/example.landscape.Landscape.metainfo.xml \
  share/xscreensaver/config/landscape.xml; do
  check "installed /usr/$file" test -f "$root/usr/$file"
done
check "the screensaver hack leads to the program" \
  test "$(readlink -f "$root/usr/libexec/xscreensaver/landscape")" = "$(readlink -f "$root/usr/bin/landscape")"
check "xmllint accepts the hack's settings" \
  xmllint --noout "$root/usr/share/xscreensaver/config/landscape.xml"
# Each icon is a PNG of the size its folder names.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for size in "$@"; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/landscape.png
  check "icon ${size}x${size}" test "$(png_size "$icon" 2>/dev/null)" = "${size}x${size}"
done

# As hardened as the .deb's programs: relocations read-only and bound at start, the stack
# protector and the checked C library calls linked in.
for program in landscape landscape-render; do
  [ "$hardened" = 1 ] || { echo "skip $program: hardening (not a hardened build)"; continue; }
  binary=$root/usr/bin/$program
  check "$program: BIND_NOW" sh -c "readelf -d '$binary' | grep -Eq 'BIND_NOW|FLAGS_1.*NOW'"
  check "$program: RELRO" sh -c "readelf -lW '$binary' | grep -q GNU_RELRO"
  check "$program: stack protector" sh -c "readelf -sW --dyn-syms '$binary' | grep -q __stack_chk_fail"
  check "$program: _FORTIFY_SOURCE" sh -c "readelf -sW --dyn-syms '$binary' | grep -Eq '__[a-z]+_chk@'"
done

mkdir "$scratch/empty"
cd "$scratch/empty" || exit 1
check "installed landscape-render --seed 3 makes the gallery picture" \
  sh -c "'$root/usr/bin/landscape-render' --seed 3 > /dev/null && cmp -s landscape-001.png '$source/docs/gallery/seed-3.png'"
rm -f landscape-001.png
check "installed landscape runs headless with keys" \
  sh -c "printf 'xnc\033' | env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=headless '$root/usr/bin/landscape'"
check "the installed hack runs headless with --every" \
  sh -c "printf 'xn\033' | env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=headless '$root/usr/libexec/xscreensaver/landscape' --every 0.5"
check "landscape --version" test "$("$root/usr/bin/landscape" --version)" = "landscape $version"
check "landscape-render --version" \
  test "$("$root/usr/bin/landscape-render" --version)" = "landscape-render $version"
check "nothing written to the current folder" test -z "$(ls -A)"
cd "$scratch" || exit 1

DESTDIR=$root cmake -DMANIFEST="$manifest" -DPREFIX=/usr -P "$source/cmake/uninstall.cmake" \
  > "$scratch/uninstall.log" 2>&1
check "uninstall leaves no file" test -z "$(find "$root" -type f -o -type l)"
check "uninstall removes share/landscape" test ! -e "$root/usr/share/landscape"

if [ "$failures" -gt 0 ]; then
  echo "$failures install checks failed"
  exit 1
fi
