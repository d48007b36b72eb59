#!/usr/bin/env bash
# The processor time an idle landscape takes, per host: on the title screen and while it
# waits for a key after a picture, each over SECONDS (default 10), from the user and
# system times in /proc/<pid>/stat. The window runs under Xvfb, the terminal under a tmux
# server of its own. Run from the repository root: bench/idle_cpu.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
build=${1:-build}
seconds=${2:-10}
program=$(realpath "$build/landscape")
scratch=$(mktemp -d)
socket=landscape-idle-$$
cleanup() {
  [ -n "${landscape_pid:-}" ] && kill "$landscape_pid" 2>/dev/null || true
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# Percent of one core that process $1 used over the next $seconds.
measure() {
  local before after
  before=$(ticks "$1")
  sleep "$seconds"
  after=$(ticks "$1")
  awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.1f %%", 100 * t / hz / s }'
}
# Waits until process $1 has used no processor time for half a second: the picture is done.
settle() {
  local last now
  last=$(ticks "$1")
  for _ in $(seq 120); do
    sleep 0.5
    now=$(ticks "$1")
    [ "$now" = "$last" ] && return 0
    last=$now
  done
}
report() { printf '%-9s title %8s   after a picture %8s\n' "$1" "$2" "$3"; }

# Headless: keys from a pipe that stays open.
mkfifo "$scratch/keys"
exec 3<>"$scratch/keys"
LANDSCAPE_DISPLAY=headless "$program" <"$scratch/keys" >/dev/null &
landscape_pid=$!
sleep 1
title=$(measure "$landscape_pid")
printf x >&3
settle "$landscape_pid"
report headless "$title" "$(measure "$landscape_pid")"
kill "$landscape_pid"
wait "$landscape_pid" 2>/dev/null || true
landscape_pid=
exec 3>&-

# Terminal: a tmux window of 120 x 40 characters.
tmux -L "$socket" -f /dev/null new-session -d -x 120 -y 40 \
  "cd '$PWD' && LANDSCAPE_DISPLAY=terminal exec '$program'"
sleep 1
pid=$(tmux -L "$socket" list-panes -F '#{pane_pid}')
title=$(measure "$pid")
tmux -L "$socket" send-keys x
settle "$pid"
report terminal "$title" "$(measure "$pid")"
tmux -L "$socket" kill-server

# Window: under Xvfb at 1600 x 1200, so it opens at 1280 x 960; with the sound device of the
# surroundings (none in a container: SDL's dummy driver would add its own busy thread).
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 1 -screen 0 1600x1200x24 >"$scratch/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(head -1 "$scratch/display")
  LANDSCAPE_DISPLAY=window "$program" &
  landscape_pid=$!
  window=$(xdotool search --sync --name '^landscape$' | head -1)
  sleep 1
  title=$(measure "$landscape_pid")
  xdotool windowfocus --sync "$window" key x
  settle "$landscape_pid"
  report window "$title" "$(measure "$landscape_pid")"
fi
