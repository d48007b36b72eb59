#!/usr/bin/env bash
# The README's gallery is made again, byte for byte, by the command beside each picture:
# any change to what the program draws shows here first.
#   gallery_test.sh LANDSCAPE_RENDER_BINARY REPOSITORY_ROOT
set -euo pipefail
binary=$1
root=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
count=0
for picture in "$root"/docs/gallery/seed-*.png; do
  name=$(basename "$picture" .png)
  seed=${name#seed-}
  (cd "$root" && "$binary" --seed "$seed" --out "$scratch/$name.png" >/dev/null)
  if ! cmp -s "$picture" "$scratch/$name.png"; then
    echo "docs/gallery/$name.png differs from: landscape-render --seed $seed"
    exit 1
  fi
  count=$((count + 1))
done
[ "$count" -gt 0 ] || { echo "no gallery pictures found"; exit 1; }
echo "gallery: $count pictures made again byte for byte"
