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
  share/xscreensaver/config/landscape.xml \
  lib/systemd/user/landscape-wallpaper.service lib/systemd/user/landscape-wallpaper.timer; do
  check "installed /usr/$file" test -f "$root/usr/$file"
done
check "the screensaver hack leads to the program" \
  test "$(readlink -f "$root/usr/libexec/xscreensaver/landscape")" = "$(readlink -f "$root/usr/bin/landscape")"
check "xmllint accepts the hack's settings" \
  xmllint --noout "$root/usr/share/xscreensaver/config/landscape.xml"
# The bare X server's wallpaper helper, where it is built (with Xlib and RandR).
if [ -x "$build/landscape-set-root" ]; then
  check "installed the wallpaper's helper" test -x "$root/usr/libexec/landscape/landscape-set-root"
fi
# systemd accepts the landscape of the day's units: every setting known, the timer's calendar,
# the command and the man page there. The check reads the command as the user manager would
# find it, so the copy it checks names the installed program by its path.
if command -v systemd-analyze > /dev/null; then
  units=$scratch/units
  mkdir -p "$units" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  sed "s|^ExecStart=landscape-render |ExecStart=$root/usr/bin/landscape-render |" \
    "$root/usr/lib/systemd/user/landscape-wallpaper.service" > "$units/landscape-wallpaper.service"
  cp "$root/usr/lib/systemd/user/landscape-wallpaper.timer" "$units/"
  verified=$(cd "$units" && XDG_RUNTIME_DIR=$scratch/runtime MANPATH=$root/usr/share/man \
    systemd-analyze verify --user ./landscape-wallpaper.service ./landscape-wallpaper.timer 2>&1)
  check "systemd-analyze verify accepts the wallpaper's units${verified:+: $verified}" \
    test $? -eq 0 -a -z "$verified"
  check "the wallpaper's service runs landscape-render --wallpaper" \
    grep -qx 'ExecStart=landscape-render --wallpaper' "$root/usr/lib/systemd/user/landscape-wallpaper.service"
  check "the timer is daily and catches up" \
    sh -c "grep -qx 'OnCalendar=daily' '$units/landscape-wallpaper.timer' && grep -qx 'Persistent=true' '$units/landscape-wallpaper.timer'"
else
  echo "skip the wallpaper's units: systemd-analyze is not installed"
fi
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
