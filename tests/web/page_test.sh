#!/usr/bin/env bash
# Runs page_test.mjs on the browser build: skipped (77) only without emscripten or Chromium.
#   page_test.sh WEB_BUILD LANDSCAPE_RENDER
set -euo pipefail
web=$1
command -v node >/dev/null || { echo "no node: skipped"; exit 77; }
command -v em++ >/dev/null || { echo "no emscripten: skipped"; exit 77; }
if [ -z "${LANDSCAPE_CHROMIUM:-}" ] && ! command -v chromium >/dev/null &&
   ! command -v chromium-browser >/dev/null; then
  echo "no chromium: skipped"
  exit 77
fi
for needed in index.html landscape.js landscape.wasm test-node/node_modules/puppeteer-core; do
  [ -e "$web/$needed" ] || { echo "$web/$needed is missing: run make web"; exit 1; }
done
exec node "$(dirname "$0")/page_test.mjs" "$web" "$2"
