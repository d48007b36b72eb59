#!/usr/bin/env bash
# The man page is the reference for a program's options: every option that `--help` names
# must be described under the page's OPTIONS, and every option described there must be
# named by `--help`.
#   help_matches_man.sh PROGRAM MAN_PAGE
set -euo pipefail
program=$1
page=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$program" --help | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u > "$scratch/help"
# The option tags of the OPTIONS section: the first word of the line after each .TP.
sed 's/\\-/-/g' "$page" |
  awk '/^\.SH/ { in_options = ($2 == "OPTIONS") } in_options && tag { print } { tag = in_options && /^\.TP/ }' |
  grep -oE -- '^\.B[IR]? +--[a-z][a-z-]*[a-z]' | grep -oE -- '--[a-z-]+' | sort -u > "$scratch/man"

if ! cmp -s "$scratch/help" "$scratch/man"; then
  echo "$(basename "$program") --help and $(basename "$page") name different options:"
  diff "$scratch/help" "$scratch/man" | sed -n 's/^< /  only in --help: /p; s/^> /  only in the man page: /p'
  exit 1
fi
echo "$(basename "$program"): $(wc -l < "$scratch/man") options, the same in --help and the man page"
