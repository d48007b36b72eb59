#!/usr/bin/env bash
# landscape-render against links planted in a shared sticky folder, with the kernel's
# fs.protected_symlinks at 1: for root and for nobody, each link's outcome must be the rule's
# (followed only when the link is the runner's or the folder owner's) and the same as the
# shell's `>>` of that name. The setting is changed only by root, under a lock so that runs
# side by side restore it in turn, and put back afterwards.
#   protected_links_test.sh LANDSCAPE_RENDER DRIVER_FILE
set -u
program=$1
driver=$2
setting=/proc/sys/fs/protected_symlinks
if [ "$(id -u)" -ne 0 ] || ! [ -w "$setting" ]; then
  echo "skipped: changing fs.protected_symlinks needs root and a writable $setting"
  exit 77
fi
scratch=$(mktemp -d)
chmod 755 "$scratch"
exec {lock}>/tmp/landscape-protected-symlinks.lock
flock "$lock"
saved=$(cat "$setting")
restore() {
  echo "$saved" > "$setting"
  rm -rf "$scratch"
}
trap restore EXIT
echo 1 > "$setting"

# nobody must reach the program and its driver file.
cp "$program" "$scratch/landscape-render"
cp "$driver" "$scratch/SVGA256.BGI"
chmod 755 "$scratch/landscape-render"
chmod 644 "$scratch/SVGA256.BGI"
nobody=65534
other=4321
as() {  # as UID COMMAND...: runs the command as that user (root: as it is)
  local uid=$1
  shift
  if [ "$uid" -eq 0 ]; then "$@"; else setpriv --reuid "$uid" --regid "$uid" --clear-groups "$@"; fi
}

failures=0
# runner, link owner, followed (yes/no); the shared folder is root's, as /tmp is.
while read -r runner owner followed; do
  for output in --out --trace; do
    case_name="$output as $runner through a link of $owner"
    work=$scratch/case
    rm -rf "$work"
    mkdir -p "$work/shared" "$work/targets"
    chmod 1777 "$work/shared"
    chmod 777 "$work/targets" "$work"
    printf old > "$work/targets/target"
    chmod 666 "$work/targets/target"
    link=$work/shared/landscape-001.png
    ln -s "$work/targets/target" "$link"
    chown -h "$owner" "$link"

    shell=no
    as "$runner" sh -c ': >> "$1"' sh "$link" 2>/dev/null && shell=yes
    arguments=(--seed 1 --out "$link")
    [ "$output" = --trace ] && arguments=(--seed 1 --out "$work/targets/p.png" --trace "$link")
    errors=$(cd "$scratch" && as "$runner" ./landscape-render "${arguments[@]}" 2>&1 >/dev/null)
    status=$?
    program_followed=no
    [ "$status" -eq 0 ] && program_followed=yes
    changed=yes
    [ "$(head -c 4 "$work/targets/target")" = old ] && changed=no
    left=$(find "$work/shared" -name '*.XXXXXX' -o -name 'landscape-001.png.*' | wc -l)
    if [ "$program_followed" != "$followed" ] || [ "$shell" != "$followed" ] ||
      [ "$changed" != "$followed" ] || [ "$left" -ne 0 ] ||
      { [ "$followed" = no ] && { [ "$status" -ne 1 ] || [ "$(printf '%s\n' "$errors" | wc -l)" -ne 1 ]; }; }; then
      echo "FAIL $case_name: followed $program_followed (want $followed, the shell's >> $shell)," \
        "target changed $changed, exit $status, errors: $errors"
      failures=$((failures + 1))
    else
      echo "ok   $case_name: followed $followed, exit $status${errors:+, \"$errors\"}"
    fi
  done
done <<CASES
0 0 yes
0 $nobody no
0 $other no
$nobody $nobody yes
$nobody 0 yes
$nobody $other no
CASES

[ "$failures" -eq 0 ] || { echo "$failures cases failed"; exit 1; }
