#!/usr/bin/env bash
# Runs the real landscape on the terminal host in a tmux pane of 80 x 25: reads the title
# and the picture off the pane, types keys, sends signals, and checks the exit code and that
# the terminal modes (stty -a) and the pane's title are the same before and after; and once
# inside GNU screen (skipped where it is not installed), whose status line stays as it was.
# Usage: terminal_host_test.sh <path of landscape>, from the folder of the driver file.
set -u

program=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 77; }
work=$(mktemp -d)
failures=0
case_name=""
# One tmux server per case, so that no case meets the last one's server on its way out.
socket=""

tmux_() { tmux -L "$socket" -f /dev/null "$@" 2> /dev/null; }
stop_server() { [ -z "$socket" ] || tmux_ kill-server; }
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}
screen() { tmux_ capture-pane -p -t test; }
line() { screen | sed -n "${1}p"; }
colour_line() { tmux_ capture-pane -p -e -t test | sed -n "${1}p"; }
colour_screen() { tmux_ capture-pane -p -e -t test; }
# Each line: the cells of a picture it starts with (half blocks, blanks in a colour), and all
# its cells.
cell_counts() { colour_screen | python3 "$here/pane_cells.py" rows; }
picture_cells() { cell_counts | sed -n "${1}p" | cut -d' ' -f1; }
# Polls a condition for up to a minute: generous, so that a loaded machine (two cores, the
# sanitizer build) passes too.
wait_for() {
  local what=$1
  shift
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  fail "timed out waiting for $what"
  return 1
}
title_shown() { line 10 | grep -q 'RANDOM LANDSCAPE GENERATOR'; }
picture_shown() { [ "$(picture_cells 23)" -gt 0 ]; }
row_width() { [ "$(picture_cells "$1")" = "$2" ]; }
too_small_shown() {
  line 1 | grep -q 'landscape needs 80 x 24, this terminal is 60 x 20' &&
    line 2 | grep -q 'a key still starts the pictures'
}
ended() { [ -s "$work/code" ]; }
# The top half of the first row covers picture rows 0-9: nine rows of the black strip and
# one of sky, so at most a tenth of full brightness once the picture is finished (while it
# is drawn the progress bar lights the strip).
top_dark() { colour_line 1 | python3 "$here/pane_cells.py" top-dark; }
# Some colour that is not black: the picture's colours are there (while it is drawn and
# during the beep they are black).
coloured() {
  colour_screen | grep -Eo '[34]8;2;[0-9]+;[0-9]+;[0-9]+' | grep -vqE '^[34]8;2;0;0;0$'
}
# A finished 24-bit picture: half blocks down to the last row, a dark top, colours, and the
# same screen at two polls in a row.
last_screen=""
finished() {
  local now
  now=$(colour_screen)
  if picture_shown && top_dark && coloured && [ "$now" = "$last_screen" ]; then
    return 0
  fi
  last_screen=$now
  return 1
}
changed_from() { [ "$(colour_screen)" != "$1" ]; }
running() { [ ! -e "$work/code" ]; }

# A fresh pane running landscape with COLORTERM=$2, in folder $3 (default: here), and
# LANDSCAPE_SEED=$seed when seed is set; it records the modes before and after and the exit
# code, then stays open. With $4 = hold, landscape starts only once $work/go exists, so that
# keys can be typed ahead.
start() {
  case_name=$1
  local folder=${3:-$PWD}
  local hold=${4:-}
  rm -f "$work/before" "$work/after" "$work/code" "$work/pid" "$work/go"
  stop_server
  socket="landscape-test-$$-$case_name"
  local run=""
  [ -z "$hold" ] || run="while [ ! -e $work/go ]; do sleep 0.05; done; "
  run+="stty -a > $work/before; COLORTERM=$2 LANDSCAPE_DISPLAY=terminal"
  [ -z "${seed:-}" ] || run+=" LANDSCAPE_SEED=$seed"
  run+=" sh -c 'echo \$\$ > $work/pid; exec \"\$0\"' $(printf %q "$program")"
  run+="; echo \$? > $work/code; stty -a > $work/after; sleep 60"
  tmux_ new-session -d -x 80 -y 25 -s test -c "$folder" "$run"
  local size
  size=$(tmux_ display-message -p -t test '#{pane_width}x#{pane_height}')
  [ "$size" = 80x25 ] || fail "the pane is '$size', not 80x25"
  [ -n "$hold" ] || { wait_for "the title" title_shown && wait_for "the process id" test -s "$work/pid"; }
}

# The finished first picture of LANDSCAPE_SEED=$1 with its key typed ahead, so that the
# title draws once: the same for every run.
seed_picture() {
  seed=$1 start "seed-$1-$2" truecolor "$PWD" hold
  tmux_ send-keys -t test x
  wait_for "the key typed ahead" eval 'line 1 | grep -q x'
  touch "$work/go"
  last_screen=""
  wait_for "the finished picture" finished
  picture=$(colour_screen)
  tmux_ send-keys -t test Escape
  expect_end 0
}

expect_end() {
  local code=$1
  wait_for "the end of the program" ended || return
  [ "$(cat "$work/code")" = "$code" ] || fail "exit code $(cat "$work/code"), not $code"
  wait_for "the modes after" test -s "$work/after" || return
  # The size may change in a test; the modes may not.
  sed -i 's/rows [0-9]*; columns [0-9]*;//' "$work/before" "$work/after"
  diff "$work/before" "$work/after" > /dev/null || fail "terminal modes not restored:
$(diff "$work/before" "$work/after")"
}

# The title's lines centred as on the 80-column text screen; then the picture.
start keys truecolor
[ "$(line 10)" = "$(printf '%26s' '')RANDOM LANDSCAPE GENERATOR" ] || fail "name: '$(line 10)'"
[ "$(line 12)" = "  - a sophisticated psych-o-matic random landscape sight rendering program -" ] ||
  fail "motto: '$(line 12)'"
[ "$(line 25)" = "$(printf '%27s' '')Hit any key to continue" ] || fail "prompt: '$(line 25)'"
tmux_ send-keys -t test x
last_screen=""
wait_for "the finished picture" finished
# 61 x 23 cells at 4:3 in the middle of 80 x 23, black around them, the last two rows left
# for the end line and the prompt: every row of the space all cells of the picture.
counts=$(cell_counts)
for row in $(seq 23); do
  [ "$(sed -n "${row}p" <<< "$counts")" = "80 80" ] || fail "row $row: '$(line "$row")'"
done
colour_screen | python3 "$here/pane_cells.py" black-sides 12 9 10 ||
  fail "row 12 not black beside the picture: $(colour_line 12 | cat -v)"
[ -z "$(line 24)$(line 25)" ] || fail "rows 24 and 25 not free: '$(line 24)$(line 25)'"
colour_screen | grep -q '48;2;' || fail "no 24-bit colour: $(colour_line 1 | cat -v)"
top_dark || fail "first row not dark on top: $(colour_line 1 | cat -v)"
# A recolour draws nothing: the first change on the screen is the new colours.
shown=$(colour_screen)
tmux_ send-keys -t test c
wait_for "new colours after c" changed_from "$shown" && { running || fail "ended after c"; }
shown=$(colour_screen)
tmux_ send-keys -t test Up
wait_for "a new picture after an arrow key" changed_from "$shown" &&
  { running || fail "ended after an arrow key"; }
tmux_ send-keys -t test Escape
expect_end 0
# The whole picture stays, right above the line that names the command to make it again.
tmux_ capture-pane -p -J -S - -t test > "$work/stayed"
tmux_ capture-pane -p -e -J -S - -t test | python3 "$here/pane_cells.py" rows > "$work/stayed-cells"
end=$(grep -n '^picture [0-9]*: landscape-render' "$work/stayed" | tail -1 | cut -d: -f1)
picture_rows=$(head -n "$((${end:-1} - 1))" "$work/stayed-cells" | tail -n 23 | grep -c '^80 80$')
[ "$picture_rows" = 23 ] || fail "the picture did not stay: $picture_rows rows of it"

# Inside tmux without COLORTERM: 24-bit colours, which tmux keeps or maps for its terminal.
start tmux-colours ""
tmux_ send-keys -t test x
last_screen=""
wait_for "the finished picture" finished
colours=$(colour_screen | grep -Eo '[34]8;2;[0-9]+;[0-9]+;[0-9]+' | sed 's/^[34]8//' | sort -u | wc -l)
echo "inside tmux: $colours distinct colours"
[ "$colours" -ge 40 ] || fail "only $colours colours inside tmux"
tmux_ resize-window -t test -x 100 -y 32
wait_for "the picture redrawn at 80 x 60 in 100 x 30" row_width 30 100
[ "$(picture_cells 1)" = 100 ] || fail "first row after resizing: $(line 1)"
colour_screen | python3 "$here/pane_cells.py" black-sides 15 10 10 ||
  fail "row 15 not black beside the picture: $(colour_line 15 | cat -v)"
kill -TERM "$(cat "$work/pid")" 2> /dev/null
expect_end 143

start interrupt truecolor
tmux_ send-keys -t test x
kill -INT "$(cat "$work/pid")" 2> /dev/null
expect_end 130

start hangup truecolor
tmux_ send-keys -t test x
wait_for "the picture" picture_shown
kill -HUP "$(cat "$work/pid")" 2> /dev/null
expect_end 129

start control-c truecolor
tmux_ send-keys -t test C-c
expect_end 130

# At 80 x 24 the title's blank first row is left out: its three lines and the prompt show.
start rows-24 truecolor
tmux_ resize-window -t test -x 80 -y 24
wait_for "the title on 24 rows" eval '[ "$(line 24)" = "$(printf "%27s" "")Hit any key to continue" ]'
[ "$(line 9)" = "$(printf '%26s' '')RANDOM LANDSCAPE GENERATOR" ] || fail "name: '$(line 9)'"
[ "$(line 11)" = "  - a sophisticated psych-o-matic random landscape sight rendering program -" ] ||
  fail "motto: '$(line 11)'"
tmux_ send-keys -t test Escape Escape
expect_end 0

start small truecolor
tmux_ resize-window -t test -x 60 -y 20
wait_for "the message" too_small_shown
tmux_ resize-window -t test -x 80 -y 25
wait_for "the title again" title_shown
tmux_ send-keys -t test Escape Escape
expect_end 0

# LANDSCAPE_SEED gives the same picture in every run, and another seed another picture.
seed_picture 31 first
first=$picture
seed_picture 31 again
[ -n "$first" ] && [ "$picture" = "$first" ] || fail "LANDSCAPE_SEED=31 gave two pictures"
seed_picture 32 other
[ "$picture" != "$first" ] || fail "LANDSCAPE_SEED=32 gave the picture of 31"

# Without the driver file graphics cannot start: the error stop, on a restored terminal. A
# copy of the program in a folder of its own finds none beside it or in its data folder.
mkdir -p "$work/prefix/bin"
cp "$program" "$work/prefix/bin/landscape"
built_program=$program
program=$work/prefix/bin/landscape
start no-driver truecolor "$work"
tmux_ send-keys -t test x
expect_end 1
[ "$(line 1)" = "BGI Error: Graphics not initialized (use InitGraph)" ] || fail "row 1: '$(line 1)'"
program=$built_program

# TERM=dumb cannot place the cursor: one line on standard error and exit code 1, no title.
case_name=dumb
stop_server
socket="landscape-test-$$-dumb"
rm -f "$work/code"
tmux_ new-session -d -x 80 -y 25 -s test \
  "TERM=dumb LANDSCAPE_DISPLAY=terminal $(printf %q "$program"); echo \$? > $work/code; sleep 60"
if wait_for "the end of the program" ended; then
  [ "$(cat "$work/code")" = 1 ] || fail "exit code $(cat "$work/code"), not 1"
  [ "$(line 1)" = "landscape: a terminal of TERM=dumb cannot show the pictures" ] ||
    fail "row 1: '$(line 1)'"
  [ -z "$(screen | sed 1d | tr -d '[:space:]')" ] || fail "more than one line: $(screen)"
fi

# A stale DISPLAY (a desktop that is not there, as over SSH) in a terminal: the pictures
# come to the terminal, after one line that says why; asked for, the window stays an error
# that points to --display terminal.
for asked in "" window; do
  case_name=stale-display${asked:+-$asked}
  stop_server
  socket="landscape-test-$$-$case_name"
  rm -f "$work/code" "$work/errors"
  # The display libraries under SDL keep memory to the end, which the sanitizer build's leak
  # check would name; the program's own leaks are the headless tests' to find.
  run="env -u WAYLAND_DISPLAY -u LANDSCAPE_DISPLAY DISPLAY=:97 COLORTERM=truecolor"
  run+=" ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  run+=" $(printf %q "$program")${asked:+ --display $asked} 2> $work/errors"
  tmux_ new-session -d -x 80 -y 25 -s test "$run; echo \$? > $work/code; sleep 60"
  if [ -z "$asked" ]; then
    wait_for "the title" title_shown && tmux_ send-keys -t test x &&
      wait_for "the picture" picture_shown
    tmux_ send-keys -t test Escape
    wait_for "the end of the program" ended || continue
    [ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code"), not 0"
    grep -qx "landscape: no window on DISPLAY=':97' (.*); showing the picture in this terminal" \
      <(head -1 "$work/errors") || fail "the first line: '$(head -1 "$work/errors")'"
  elif wait_for "the end of the program" ended; then
    [ "$(cat "$work/code")" = 1 ] || fail "exit code $(cat "$work/code"), not 1"
    grep -qx "landscape: cannot open the window: .*; --display terminal shows the pictures in a terminal" \
      "$work/errors" || fail "the error: '$(cat "$work/errors")'"
    [ "$(wc -l < "$work/errors")" = 1 ] || fail "more than one line: $(cat "$work/errors")"
  fi
done

# The line below the last picture names the landscape-render command that makes it again:
# run it, and the PNG of that picture averages to the cells on the pane.
start end-line truecolor
tmux_ send-keys -t test x
wait_for "the picture" picture_shown
tmux_ send-keys -t test c
tmux_ send-keys -t test Escape
expect_end 0
tmux_ capture-pane -p -J -S - -t test > "$work/pane"
end_line=$(grep '^picture [0-9]*: landscape-render' "$work/pane")
if [[ $end_line =~ ^picture\ ([0-9]+):\ (landscape-render\ .*)$ ]]; then
  picture=${BASH_REMATCH[1]}
  [ "$picture" = 2 ] || fail "the recolour is picture 2, not $picture: $end_line"
  mkdir -p "$work/again"
  (PATH="$(dirname "$program"):$PATH" && eval "${BASH_REMATCH[2]} --out '$work/again/%d.png'") \
    > /dev/null || fail "the command failed: $end_line"
  tmux_ capture-pane -p -e -J -S - -t test > "$work/colour-pane"
  python3 "$here/terminal_picture_check.py" "$work/colour-pane" \
    "$work/again/$picture.png" > "$work/check" || fail "not the picture: $(cat "$work/check")"
else
  fail "no command below the picture: $(tail -3 "$work/pane")"
fi

# Alt+Left and Alt+Right (tmux passes xterm's ESC [ 1 ; 3 D and C on) step back and
# forward through the pictures: each shows the picture stepped to again, and a key typed
# there drops the pictures ahead. They are no keys: on the title, the first picture and the
# newest they do nothing, and the end line has no trace of them.
start history truecolor
tmux_ send-keys -t test M-Left M-Right
tmux_ send-keys -t test x
last_screen=""
wait_for "the first picture" finished
shown_1=$(colour_screen)
for number in 2 3; do
  tmux_ send-keys -t test n
  previous=$(colour_screen)
  wait_for "picture $number" changed_from "$previous"
  last_screen=""
  wait_for "picture $number finished" finished
  printf -v "shown_$number" '%s' "$(colour_screen)"
done
showing() { [ "$(colour_screen)" = "$1" ]; }
tmux_ send-keys -t test M-Left
wait_for "picture 2 again" showing "$shown_2"
tmux_ send-keys -t test M-Left
wait_for "picture 1 again" showing "$shown_1"
tmux_ send-keys -t test M-Left M-Right
wait_for "picture 2 after a step forward" showing "$shown_2"
tmux_ send-keys -t test c
wait_for "the recolour of picture 2" changed_from "$shown_2"
last_screen=""
wait_for "the recolour finished" finished
recoloured=$(colour_screen)
[ "$recoloured" != "$shown_3" ] || fail "c showed the old picture 3"
tmux_ send-keys -t test M-Right M-Left
wait_for "picture 2 before the recolour" showing "$shown_2"
tmux_ send-keys -t test M-Right
wait_for "the recolour again" showing "$recoloured"
tmux_ send-keys -t test Escape
expect_end 0
tmux_ capture-pane -p -J -S - -t test > "$work/pane"
end_line=$(grep '^picture [0-9]*: landscape-render' "$work/pane")
[[ $end_line =~ ^picture\ 3:\ landscape-render\ .*\ --keys\ \'xnc\<Esc\>\'$ ]] ||
  fail "not the end line of picture 3 after x n c: $end_line"

# The questions leave the pane's title as it was: tmux takes an APC string, such as the kitty
# graphics query, for the title, and keeps it in its status line after the program.
start pane-title "" "$PWD" hold
tmux_ select-pane -t test -T 'the title before'
touch "$work/go"
wait_for "the title" title_shown
tmux_ send-keys -t test x
wait_for "the picture" picture_shown
tmux_ send-keys -t test Escape
expect_end 0
title=$(tmux_ display-message -p -t test '#{pane_title}')
[ "$title" = 'the title before' ] || fail "the pane's title is '$title' after the program"

# Inside GNU screen (STY set, not TMUX), in a tmux pane: its hard status line, which an APC
# string sets, stays empty, and no question shows as text (screen writes the text of a DCS
# string to the terminal outside).
if type -P screen > /dev/null; then
  case_name=screen
  stop_server
  socket="landscape-test-$$-screen"
  screen_session="landscape-test-$$"
  rm -f "$work/code"
  printf 'startup_message off\nhardstatus alwayslastline "status[%%h]"\n' > "$work/screenrc"
  run="LANDSCAPE_DISPLAY=terminal $(printf %q "$program") --seed 7 --title-draws 1 --keys x"
  run+="; echo \$? > $work/code; sleep 60"
  tmux_ new-session -d -x 80 -y 26 -s test "env -u TMUX -u COLORTERM TERM=xterm-256color \
    screen -c $work/screenrc -S $screen_session sh -c $(printf %q "$run")"
  wait_for "the picture inside screen" picture_shown
  tmux_ send-keys -t test Escape
  if wait_for "the end of the program" ended; then
    [ "$(cat "$work/code")" = 0 ] || fail "exit code $(cat "$work/code"), not 0"
    wait_for "the end line" eval 'screen | grep -q "landscape-render"'
    [ "$(line 26)" = 'status[]' ] || fail "screen's status line: '$(line 26)'"
    ! screen | grep -qE 'Gi=|\$qm' || fail "a question shows inside screen: $(screen | grep -E 'Gi=|\$qm')"
  fi
  command screen -S "$screen_session" -X quit > /dev/null 2>&1
else
  echo "GNU screen is not installed: the case inside screen is skipped"
fi

[ "$failures" -eq 0 ] && echo "all terminal host checks passed"
[ "$failures" -eq 0 ]
