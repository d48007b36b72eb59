#!/usr/bin/env bash
# Kills the real landscape on the terminal host with SIGINT, SIGTERM or SIGHUP at random
# moments (on the title, while drawing, during the beep, while waiting for a key) and checks
# each time the exit code of the signal and that the terminal modes are as they were.
# Usage: terminal_interrupt_test.sh <path of landscape> [runs] [seed], from the folder of the
# driver file.
set -u

program=$(realpath "$1")
runs=${2:-10}
RANDOM=${3:-42}
command -v tmux > /dev/null || { echo "tmux is not installed"; exit 77; }
work=$(mktemp -d)
socket="landscape-interrupt-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@" 2> /dev/null; }
trap 'tmux_ kill-server; rm -rf "$work"' EXIT

signals=(INT TERM HUP)
codes=(130 143 129)
failures=0
declare -A seen

# Polls for up to a minute: generous, so that a loaded machine passes too.
wait_for_file() {
  local deadline=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$deadline" ]; do
    [ -s "$1" ] && return 0
    sleep 0.025
  done
  return 1
}

for run in $(seq "$runs"); do
  rm -f "$work/before" "$work/after" "$work/code" "$work/pid"
  tmux_ kill-server
  command="stty -a > $work/before; LANDSCAPE_DISPLAY=terminal"
  command+=" sh -c 'echo \$\$ > $work/pid; exec \"\$0\"' $(printf %q "$program")"
  command+="; echo \$? > $work/code; stty -a > $work/after; sleep 60"
  # A server still on its way out may refuse the new session: try again.
  for _ in 1 2 3 4 5; do
    tmux_ new-session -d -x 80 -y 25 -s test -c "$PWD" "$command" && break
    sleep 0.2
  done
  wait_for_file "$work/pid" || { echo "FAIL run $run: landscape did not start"; exit 1; }
  pid=$(cat "$work/pid")
  # The moment: on the title, or after a key and a random part of a second, during which
  # a few pictures are drawn (each some milliseconds), beep (200 ms each) and wait. These
  # sleeps choose the moment; whatever it is, the outcome must be the same.
  moment=$((RANDOM % 4))
  case $moment in
    0) what=title; sleep "0.$((RANDOM % 3))" ;;
    *) what=pictures
       tmux_ send-keys -t test x n n
       sleep "0.$(printf '%03d' $((RANDOM % 700)))" ;;
  esac
  choice=$((RANDOM % 3))
  kill -s "${signals[$choice]}" "$pid" 2> /dev/null
  if ! wait_for_file "$work/after"; then
    echo "FAIL run $run: no end after SIG${signals[$choice]} ($what)"
    failures=$((failures + 1))
    continue
  fi
  code=$(cat "$work/code")
  sed -i 's/rows [0-9]*; columns [0-9]*;//' "$work/before" "$work/after"
  if [ "$code" != "${codes[$choice]}" ]; then
    echo "FAIL run $run: SIG${signals[$choice]} ($what) gave exit code $code, not ${codes[$choice]}"
    failures=$((failures + 1))
  elif ! diff -q "$work/before" "$work/after" > /dev/null; then
    echo "FAIL run $run: SIG${signals[$choice]} ($what) left the terminal modes changed"
    diff "$work/before" "$work/after"
    failures=$((failures + 1))
  fi
  seen["SIG${signals[$choice]} $what"]=1
done
echo "interrupted $runs runs (${!seen[*]}), $failures failed"
[ "$failures" -eq 0 ]
