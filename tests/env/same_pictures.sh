#!/usr/bin/env bash
# The same seeds and keys must give the same PNG bytes from every build (debug, release,
# sanitizers): the pictures depend on no optimisation or compiler choice.
#   same_pictures.sh BUILD_DIR BUILD_DIR...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cases=("1 x<F5>cnC" "1234 xnnn" "99999 xcn")
reference=""
for build in "$@"; do
  out="$scratch/$(basename "$build")"
  mkdir -p "$out"
  for case in "${cases[@]}"; do
    read -r seed keys <<<"$case"
    (cd "$root" && "$build/landscape-render" --seed "$seed" --keys "$keys" \
      --out "$out/$seed-%d.png" >/dev/null)
  done
  if [ -z "$reference" ]; then
    reference=$out
  elif ! diff -r "$reference" "$out" >/dev/null; then
    echo "pictures of $build differ from those of $1"
    exit 1
  fi
done
echo "same pictures: $(ls "$reference" | wc -l) PNG files byte-identical across $*"
