#!/usr/bin/env bash
# Runs the real landscape in surroundings that go wrong: bad driver files, a bad display
# choice, no display at all, standard input closed or not a terminal. Each case must end
# with its exit code and exactly its message. The program runs as a copy laid out as if
# installed under a scratch prefix, so that the driver file's places are the scratch's own:
# the current directory (the scratch folder), PREFIX/BINDIR and PREFIX/DATADIR.
#   environment_test.sh LANDSCAPE_BINARY REPOSITORY_ROOT BINDIR DATADIR
set -u
root=$2
scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch"; rm -rf "$scratch"' EXIT
prefix=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch"; rm -rf "$scratch" "$prefix"' EXIT
bin_dir=$prefix/$3
data_dir=$prefix/$4
mkdir -p "$bin_dir" "$data_dir"
chmod 755 "$prefix"
binary=$bin_dir/landscape
cp "$1" "$binary"
bgi_error='BGI Error: Graphics not initialized (use InitGraph)'
# The second line of a failed start: the places looked at, up to the first holding a file.
in_current="landscape: no usable SVGA256.BGI in the current directory"
in_all="$in_current, '$bin_dir' or '$data_dir'"
failures=0

# expect NAME EXIT_CODE MESSAGE COMMAND...: runs COMMAND in the scratch folder; standard
# error must be exactly MESSAGE (a trailing * matches any rest of the line).
expect() {
  local name=$1 code=$2 message=$3
  shift 3
  local errors actual matched=no
  errors=$(cd "$scratch" && "$@" 2>&1 >/dev/null)
  actual=$?
  case "$message" in
    *\*) [[ "$errors" == "${message%\*}"* && "$errors" != *$'\n'* ]] && matched=yes ;;
    *) [ "$errors" = "$message" ] && matched=yes ;;
  esac
  if [ "$actual" -ne "$code" ] || [ "$matched" = no ]; then
    echo "FAIL $name: exit $actual (want $code), stderr: $errors"
    failures=$((failures + 1))
  else
    echo "ok   $name: exit $actual${errors:+, \"$errors\"}"
  fi
}

# landscape's headless host names its last picture on the way out, as the display hosts do.
end_line="landscape: picture *"
driver() { rm -rf "$scratch/SVGA256.BGI" "$bin_dir/SVGA256.BGI" "$data_dir/SVGA256.BGI"; "$@"; }
headless() { printf 'xnc\033' | env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=headless "$binary"; }

driver cp "$root/SVGA256.BGI" "$scratch/"
expect "good driver file" 0 "$end_line" headless
driver true
expect "driver file missing" 1 "$bgi_error"$'\n'"$in_all" headless
driver cp "$root/SVGA256.BGI" "$scratch/svga256.bgi"
expect "driver file under another name" 1 "$bgi_error"$'\n'"$in_all" headless
rm -f "$scratch/svga256.bgi"
driver touch "$scratch/SVGA256.BGI"
expect "driver file empty" 1 "$bgi_error"$'\n'"$in_current" headless
driver mkdir "$scratch/SVGA256.BGI"
expect "driver file a directory" 1 "$bgi_error"$'\n'"$in_current" headless
driver sh -c "head -c 20 '$root/SVGA256.BGI' > '$scratch/SVGA256.BGI'"
expect "driver file truncated" 1 "$bgi_error"$'\n'"$in_current" headless
driver sh -c "printf 'VGA\nmode 2 640x480 256\n' > '$scratch/SVGA256.BGI'"
expect "driver file naming another driver" 1 "$bgi_error"$'\n'"$in_current" headless
driver sh -c "printf 'SVGA256\nmode 1 640x400 256\n' > '$scratch/SVGA256.BGI'"
expect "driver file without mode 2" 1 "$bgi_error"$'\n'"$in_current" headless
driver sh -c "cp '$root/SVGA256.BGI' '$scratch/SVGA256.BGI' && head -c 100000000 /dev/zero >> '$scratch/SVGA256.BGI'"
expect "driver file of 100 MB" 1 "$bgi_error"$'\n'"$in_current" headless
driver cp "$root/SVGA256.BGI" "$scratch/"
chmod 000 "$scratch/SVGA256.BGI"
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$scratch"
  expect "driver file unreadable" 1 "$bgi_error"$'\n'"$in_current" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c "printf 'xnc\033' | env -u DISPLAY LANDSCAPE_DISPLAY=headless '$binary'"
else
  expect "driver file unreadable" 1 "$bgi_error"$'\n'"$in_current" headless
fi

# Where the driver file is found: the current directory, then beside the program, then the
# data folder; the first place holding one is used even when another place's would work.
driver cp "$root/SVGA256.BGI" "$bin_dir/"
expect "driver file only beside the program" 0 "$end_line" headless
driver cp "$root/SVGA256.BGI" "$data_dir/"
expect "driver file only in the data folder" 0 "$end_line" headless
driver sh -c "printf 'VGA\nmode 2 640x480 256\n' > '$scratch/SVGA256.BGI' && cp '$root/SVGA256.BGI' '$data_dir/'"
expect "another driver in the current directory, good one in the data folder" 1 \
  "$bgi_error"$'\n'"$in_current" headless
driver sh -c "cp '$root/SVGA256.BGI' '$scratch/' && printf 'VGA\nmode 2 640x480 256\n' > '$data_dir/SVGA256.BGI'"
expect "good driver in the current directory, another in the data folder" 0 "$end_line" headless
driver sh -c "touch '$bin_dir/SVGA256.BGI' && cp '$root/SVGA256.BGI' '$data_dir/'"
expect "empty driver file beside the program, good one in the data folder" 1 \
  "$bgi_error"$'\n'"$in_current or '$bin_dir'" headless
driver cp "$root/SVGA256.BGI" "$scratch/"
# The places are named quoted, an escape sequence in a folder's name as an escape.
odd_prefix="$prefix/odd"$'\e[31m'
mkdir -p "$odd_prefix/$3"
cp "$1" "$odd_prefix/$3/landscape"
shown_prefix="$prefix/odd\\033[31m"
expect "the program in a folder whose name holds an escape sequence" 1 \
  "$bgi_error"$'\n'"$in_current, \$'$shown_prefix/$3' or \$'$shown_prefix/$4'" \
  sh -c "rm '$scratch/SVGA256.BGI'; printf 'x' | env -u DISPLAY LANDSCAPE_DISPLAY=headless '$odd_prefix/$3/landscape'"
driver cp "$root/SVGA256.BGI" "$scratch/"

# --help and --version answer without choosing a display: a bad LANDSCAPE_DISPLAY and no
# display at all do not matter.
expect "--help opens nothing" 0 '' \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=vga '$binary' --help < /dev/null > '$prefix/out' && grep -q '^Usage: landscape' '$prefix/out'"
expect "--version opens nothing" 0 '' \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=vga '$binary' --version < /dev/null > '$prefix/out' && grep -qx 'landscape [0-9.]*' '$prefix/out'"

# The picture to start at: good arguments run (headless, ended by Esc after the given keys),
# --seed wins over LANDSCAPE_SEED, which it leaves unread.
headless_with() { printf '\033' | env -u DISPLAY LANDSCAPE_DISPLAY=headless "$binary" "$@"; }
for arguments in "--seed 5" "--seed=0 --keys x" "--seed 1234 --title-draws 41 --keys xccc" \
  "--keys <F1>c --title-draws=3" "--keys=x<Esc>"; do
  # shellcheck disable=SC2086 # the words of the case are the arguments
  expect "arguments $arguments" 0 "$end_line" headless_with $arguments
done
expect "--display over LANDSCAPE_DISPLAY" 0 "$end_line" \
  sh -c "printf 'x\033' | env -u DISPLAY LANDSCAPE_DISPLAY=terminal '$binary' --display headless"
# --from: a picture's file names the picture to start at; a file that names none is one line
# and exit code 2, before a display (here none there) is opened.
expect "--from a gallery picture" 0 \
  "landscape: picture 2 is made again by: landscape-render --seed 3 --title-draws 1 --keys 'xc<Esc>'" \
  sh -c "printf 'c\033' | env -u DISPLAY LANDSCAPE_DISPLAY=headless '$binary' --from '$root/docs/gallery/seed-3.png'"
printf 'no picture' > "$prefix/text.png"
expect "--from a file that is no PNG file" 2 "landscape: '$prefix/text.png': not a PNG file" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --from "$prefix/text.png"
expect "--from a file that is not there" 2 \
  "landscape: '$prefix/none.png': No such file or directory" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --from "$prefix/none.png"
expect "--from a PNG file without a recipe" 2 \
  "landscape: '$root/web/favicon.png': no Seed, Title draws and Keys text chunks: not a picture of landscape" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --from "$root/web/favicon.png"
expect "--seed over a bad LANDSCAPE_SEED" 0 "$end_line" \
  env -u DISPLAY LANDSCAPE_DISPLAY=headless LANDSCAPE_SEED=abc "$binary" --seed 5 --keys '<Esc>'
expect "a bad LANDSCAPE_SEED without --seed" 1 \
  "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not 'abc'" \
  env LANDSCAPE_SEED=abc "$binary" --keys '<Esc>'
# Bad arguments: one line and exit code 2, before a display (here none there) is opened.
while IFS='|' read -r arguments message; do
  # shellcheck disable=SC2086
  expect "arguments $arguments" 2 "landscape: $message" \
    env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" $arguments
done <<'CASES'
5|unexpected argument '5' (see --help)
--seed 3 -x|unexpected argument '-x' (see --help)
--bogus|unknown option '--bogus' (see --help)
--seed|--seed needs a value
--seed abc|--seed needs a number from 0 to 4294967295, not 'abc'
--seed 4294967296|--seed needs a number from 0 to 4294967295, not '4294967296'
--title-draws 0 --keys x|--title-draws needs a number from 1 to 1000000000, not '0'
--title-draws 2|--title-draws needs --keys
--keys=|--keys needs at least one key
--keys x<Bogus>|unknown key name '<Bogus>' in the keys (see --help)
--display vga|--display needs window, terminal or headless, not 'vga'
--display terminal --root|--display cannot go with --root or --window-id
CASES
expect "arguments --seed with an escape sequence" 2 \
  "landscape: --seed needs a number from 0 to 4294967295, not \$'\\033[2J'" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --seed $'\e[2J'

expect "arguments --every with an OSC that sets the title" 2 \
  "landscape: --every needs seconds from 0.5 to 86400, not \$'\\033]0;owned\\a'" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --every $'\e]0;owned\a'
expect "arguments --scale with an escape sequence" 2 \
  "landscape: --scale needs fit or integer, not \$'\\033[2J'" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --scale $'\e[2J'
expect "arguments --window-id with an 8-bit escape sequence" 2 \
  "landscape: --window-id needs a window number (decimal or 0x hex), not \$'\\23331m'" \
  env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY=window "$binary" --window-id $'\x9b31m'
expect "XSCREENSAVER_WINDOW with an OSC that sets the title" 1 \
  "landscape: XSCREENSAVER_WINDOW is no window number: \$'\\033]0;owned\\a'" \
  env -u DISPLAY XSCREENSAVER_WINDOW=$'\e]0;owned\a' "$binary" --root
expect "LANDSCAPE_COLOURS with an OSC that sets the title" 1 \
  "landscape: LANDSCAPE_COLOURS must be 24bit, palette, 256 or 16, not \$'\\033]0;owned\\a'" \
  env LANDSCAPE_DISPLAY=terminal LANDSCAPE_COLOURS=$'\e]0;owned\a' "$binary"

expect "LANDSCAPE_DISPLAY nonsense" 1 "landscape: LANDSCAPE_DISPLAY must be *" \
  env LANDSCAPE_DISPLAY=vga "$binary"
# A value is repeated quoted, its control characters as escapes, never raw to the terminal.
expect "LANDSCAPE_DISPLAY with an escape sequence" 1 \
  "landscape: LANDSCAPE_DISPLAY must be window, terminal or headless, not \$'\\033[31mred'" \
  env LANDSCAPE_DISPLAY=$'\e[31mred' "$binary"
expect "LANDSCAPE_SEED with a line end" 1 \
  "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not \$'7\\n8'" \
  env LANDSCAPE_SEED=$'7\n8' LANDSCAPE_DISPLAY=window "$binary"
expect "LANDSCAPE_DISPLAY empty, as if unset" 1 "landscape: no display and no terminal*" \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY LANDSCAPE_DISPLAY= '$binary' < /dev/null"
expect "LANDSCAPE_SEED a number" 0 "$end_line" sh -c "printf 'xc\033' |
  env -u DISPLAY LANDSCAPE_DISPLAY=headless LANDSCAPE_SEED=4294967295 '$binary'"
expect "LANDSCAPE_SEED empty" 0 "$end_line" sh -c "printf 'x\033' |
  env -u DISPLAY LANDSCAPE_DISPLAY=headless LANDSCAPE_SEED= '$binary'"
for seed in abc -1 4294967296 ' 7'; do
  # Checked before the display is chosen: nothing opens, whatever the display would be.
  expect "LANDSCAPE_SEED '$seed'" 1 \
    "landscape: LANDSCAPE_SEED must be a number from 0 to 4294967295, not '$seed'" \
    env LANDSCAPE_SEED="$seed" LANDSCAPE_DISPLAY=window "$binary"
done
expect "no display, no terminal" 1 "landscape: no display and no terminal*" \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY -u LANDSCAPE_DISPLAY '$binary' < /dev/null"
expect "headless, standard input closed" 0 '' \
  sh -c "env -u DISPLAY LANDSCAPE_DISPLAY=headless '$binary' <&-"
expect "headless, standard input empty" 0 '' \
  sh -c "env -u DISPLAY LANDSCAPE_DISPLAY=headless '$binary' < /dev/null"
expect "headless, standard output closed" 0 "$end_line" \
  sh -c "printf 'x\033' | env -u DISPLAY LANDSCAPE_DISPLAY=headless '$binary' >&-"

expect "terminal, standard input not a terminal" 1 \
  "landscape: the terminal display needs standard input and output to be a terminal" \
  sh -c "LANDSCAPE_DISPLAY=terminal '$binary' < /dev/null"
expect "terminal, standard input closed" 1 \
  "landscape: the terminal display needs standard input and output to be a terminal" \
  sh -c "LANDSCAPE_DISPLAY=terminal '$binary' <&-"
expect "window, no display announced" 1 "landscape: cannot open the window: *" \
  sh -c "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LANDSCAPE_DISPLAY=window '$binary' < /dev/null"
# The display libraries that SDL starts leak at exit; the sanitizer build's leak check
# would report them as the program's.
expect "window, display announced but not there" 1 "landscape: cannot open the window: *" \
  sh -c "DISPLAY=:99.7 ASAN_OPTIONS=detect_leaks=0 LANDSCAPE_DISPLAY=window '$binary' < /dev/null"

if [ "$failures" -gt 0 ]; then
  echo "$failures environment cases failed"
  exit 1
fi
