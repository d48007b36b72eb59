#!/usr/bin/env bash
# What --trace costs landscape-render: RUNS rounds (default 21), each a run without the trace
# and one with it to a file, in turn so that both see the same load; prints the median wall
# time of each and their ratio. Pin it for steadier figures, e.g.
#   taskset -c 2-5 bench/trace_cost.sh build 21 --seed 5 --count 30
# Run from the repository root: bench/trace_cost.sh [BUILD_FOLDER] [RUNS] [ARGUMENTS...]
set -euo pipefail
build=${1:-build}
runs=${2:-21}
shift $(($# >= 2 ? 2 : $#))
arguments=("$@")
[ ${#arguments[@]} -eq 0 ] && arguments=(--seed 5 --count 30)
program=$(realpath "$build/landscape-render")
scratch=$(mktemp -d)  # TMPDIR=/dev/shm keeps the disk out of the figures
trap 'rm -rf "$scratch"' EXIT

# Wall time of one run in microseconds.
time_run() {
  local start end
  start=${EPOCHREALTIME/./}
  "$program" "${arguments[@]}" --out "$scratch/p-%d.png" "$@" >/dev/null
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

plain=() traced=()
for ((i = 0; i < runs; i++)); do
  plain+=("$(time_run)")
  traced+=("$(time_run --trace "$scratch/trace.txt")")
  # The last trace is removed outside the timing: freeing it is not the next run's work.
  rm -f "$scratch/trace.txt"
done
without=$(printf '%s\n' "${plain[@]}" | median)
with=$(printf '%s\n' "${traced[@]}" | median)
awk -v a="$without" -v b="$with" -v n="$runs" 'BEGIN {
  printf "without --trace %.3f s, with %.3f s: %.2fx (medians of %d runs)\n", a / 1e6, b / 1e6, b / a, n
}'
