#!/usr/bin/env bash
# Runs a validator on installed data files; exit 77 (skipped) when it is not installed.
#   validate.sh desktop FILE | appstream FILE | man PAGE... | debian-version CHANGELOG VERSION
set -u
kind=$1
shift
need() { command -v "$1" > /dev/null || { echo "$1 is not installed"; exit 77; }; }
case "$kind" in
  desktop)
    need desktop-file-validate
    desktop-file-validate "$@"
    ;;
  appstream)
    need appstreamcli
    appstreamcli validate --no-net "$@"
    ;;
  man)
    # groff exits 0 on warnings: any output at all fails the page.
    need groff
    status=0
    for page in "$@"; do
      warnings=$(groff -ww -z -man -Tutf8 "$page" 2>&1)
      if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
      fi
    done
    exit $status
    ;;
  debian-version)
    need dpkg-parsechangelog
    packaged=$(dpkg-parsechangelog -l "$1" -S Version)
    [ "${packaged%%-*}" = "$2" ] || { echo "debian/changelog has $packaged, the build $2"; exit 1; }
    ;;
  *)
    echo "unknown kind $kind"
    exit 2
    ;;
esac
