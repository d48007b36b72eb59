#!/usr/bin/env bash
# cmake/uninstall.cmake against manifests: each line is removed only when its file lies
# under $DESTDIR$PREFIX once "." , ".." and links are resolved; a line outside is refused
# with a message, its file kept, and the run fails.
#   uninstall_test.sh SOURCE_DIR
set -u
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# What every case starts from: an installation under $dest/usr and files outside it.
plant() {
  rm -rf "$scratch/dest" "$scratch/outside"
  mkdir -p "$scratch/dest/usr/bin" "$scratch/dest/usr/share/landscape" "$scratch/dest/etc" \
    "$scratch/outside" "$scratch/dest/landscape"
  for file in usr/bin/landscape usr/bin/landscape-render usr/share/landscape/SVGA256.BGI \
    victim etc/victim landscape/victim; do
    echo installed > "$scratch/dest/$file"
  done
  echo outside > "$scratch/outside/victim"
  ln -s "$scratch/outside" "$scratch/dest/usr/share/evil"
  ln -s "$scratch/outside/victim" "$scratch/dest/usr/bin/link-out"
}

# uninstall PREFIX LINE...: runs the uninstall of a manifest of these lines (DESTDIR from
# the environment); sets status and messages.
uninstall() {
  local prefix=$1
  shift
  printf '%s\n' "$@" > "$scratch/manifest.txt"
  messages=$(cmake -DMANIFEST="$scratch/manifest.txt" -DPREFIX="$prefix" \
    -P "$source/cmake/uninstall.cmake" 2>&1)
  status=$?
}

# check NAME LINE EXIT GONE KEPT [MESSAGE]: the manifest of one line under DESTDIR=$destdir and
# PREFIX=$prefix ends with EXIT (0 or 1), removes the files of GONE and keeps those of KEPT
# (space-separated, under $scratch; "-" for none), and says MESSAGE.
destdir=$scratch/dest
prefix=/usr
check() {
  local name=$1 line=$2 want=$3 gone=$4 kept=$5 message=${6:-}
  local wrong=""
  plant
  DESTDIR="$destdir" uninstall "$prefix" "$line"
  local got=$((status == 0 ? 0 : 1))
  [ "$got" -eq "$want" ] || wrong+=" exit $status (want $want);"
  for file in $gone; do
    [ "$file" = - ] || { [ ! -e "$scratch/$file" ] && [ ! -L "$scratch/$file" ]; } ||
      wrong+=" $file kept;"
  done
  for file in $kept; do
    [ "$file" = - ] || [ -e "$scratch/$file" ] || wrong+=" $file removed;"
  done
  [ -z "$message" ] || [[ "$messages" == *"$message"* ]] || wrong+=" no message '$message';"
  if [ -n "$wrong" ]; then
    echo "FAIL $name:$wrong"
    printf '%s\n' "$messages" | sed 's/^/     /'
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check "an installed file" /usr/bin/landscape 0 dest/usr/bin/landscape dest/usr/bin/landscape-render
check "the last data file, and its folder" /usr/share/landscape/SVGA256.BGI 0 \
  "dest/usr/share/landscape/SVGA256.BGI dest/usr/share/landscape" dest/usr/share
check "a name with . parts" /usr/./bin/./landscape-render 0 dest/usr/bin/landscape-render -
check "a file already gone" /usr/lib/gone 0 - - "Already gone"
check "a link of the installation, not what it leads to" /usr/bin/link-out 0 \
  dest/usr/bin/link-out outside/victim
check "the prefix left by .." /usr/../victim 1 - dest/victim "lies outside"
check "the prefix left by two .." /usr/bin/../../etc/victim 1 - dest/etc/victim "lies outside"
check "an absolute name outside the prefix" /etc/victim 1 - dest/etc/victim "lies outside"
check "a folder of the prefix that is a link out of it" /usr/share/evil/victim 1 - \
  outside/victim "lies outside"
check "a relative name" usr/bin/landscape 1 - dest/usr/bin/landscape "names no file"
check "a name ending in .." /usr/share/landscape/.. 1 - dest/usr/share/landscape "names no file"
check "a folder named landscape outside the prefix" /usr/../landscape/victim 1 - \
  "dest/landscape/victim dest/landscape" "lies outside"
check "a folder, not a file" /usr/share/landscape 1 - dest/usr/share/landscape/SVGA256.BGI \
  "is a folder"

# The prefix / : under DESTDIR, what lies in it; without DESTDIR, every absolute name.
prefix=/
check "prefix /: an installed file" /usr/bin/landscape 0 dest/usr/bin/landscape -
check "prefix /: DESTDIR left by .." /../outside/victim 1 - outside/victim "lies outside"
check "prefix /: a folder that is a link out of DESTDIR" /usr/share/evil/victim 1 - \
  outside/victim "lies outside"
destdir=""
check "prefix /, no DESTDIR: an installed file" "$scratch/dest/usr/bin/landscape" 0 \
  dest/usr/bin/landscape dest/usr/bin/landscape-render
check "prefix /, no DESTDIR: the last data file, and its folder" \
  "$scratch/dest/usr/share/landscape/SVGA256.BGI" 0 \
  "dest/usr/share/landscape/SVGA256.BGI dest/usr/share/landscape" dest/usr/share
check "prefix /, no DESTDIR: a relative name" usr/bin/landscape 1 - - "names no file"

# The refused line does not stop the others; a data folder with a file left in it stays.
plant
echo kept > "$scratch/dest/usr/share/landscape/.hidden"
DESTDIR="$scratch/dest" uninstall /usr /usr/bin/landscape /usr/../victim \
  /usr/share/landscape/SVGA256.BGI
if [ "$status" -ne 0 ] && [ ! -e "$scratch/dest/usr/bin/landscape" ] && [ -e "$scratch/dest/victim" ] &&
  [ -e "$scratch/dest/usr/share/landscape/.hidden" ]; then
  echo "ok   a manifest with one line outside: the others removed, the folder with a hidden file kept"
else
  echo "FAIL a manifest with one line outside (exit $status)"
  failures=$((failures + 1))
fi

# Without DESTDIR the prefix alone is the bound.
plant
DESTDIR="" uninstall "$scratch/dest/usr" "$scratch/dest/usr/bin/landscape" "$scratch/dest/usr/../victim"
if [ "$status" -ne 0 ] && [ ! -e "$scratch/dest/usr/bin/landscape" ] && [ -e "$scratch/dest/victim" ]; then
  echo "ok   no DESTDIR: the prefix bounds what is removed"
else
  echo "FAIL no DESTDIR (exit $status)"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures uninstall cases failed"; exit 1; }
