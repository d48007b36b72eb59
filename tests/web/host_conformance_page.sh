#!/usr/bin/env bash
# The host conformance suite on the page's host, from the browser build, under node.
#   host_conformance_page.sh SUITE_JS [GOOGLETEST OPTIONS...]
# Exit code 77: no emscripten build tools or node.
set -euo pipefail
suite=$1
shift
command -v node >/dev/null || { echo "no node: skipped"; exit 77; }
command -v em++ >/dev/null || { echo "no emscripten: skipped"; exit 77; }
[ -f "$suite" ] || { echo "$suite is missing: run make web"; exit 1; }
exec node --no-experimental-fetch "$suite" "$@"
