#!/bin/sh
# Installs the build into a scratch DESTDIR as `make install` does, checks that
# every file is in place, runs the installed programs headless on the
# installed lessons, then uninstalls and checks that no file is left.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -u
build=$1 source=$2
prefix=/usr/local
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest=$work/dest
root=$dest$prefix
lessons=$root/share/driftkey

failures=0
check() {  # check DESCRIPTION CONDITION...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Whether a file holds a line that is exactly the given text.
has_line() { grep -qxF -- "$2" "$1"; }

DESTDIR=$dest cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" [ $? -eq 0 ]

for program in driftkey driftkey-sim driftkey-check driftkey-stats driftkey-lesson; do
  check "$program is installed" [ -x "$root/bin/$program" ]
done
check "the lesson set is installed whole" diff -r "$source/data" "$lessons"
for page in driftkey driftkey-sim driftkey-check driftkey-stats driftkey-lesson; do
  file=$root/share/man/man6/$page.6
  check "manual page $page(6) is installed" [ -f "$file" ]
  # (~/.local/share/driftkey is the player's: the history and the lesson folder.)
  check "$page(6) names no lesson folder but the installed one" \
    [ -z "$(grep -v '\.local/share/driftkey' "$file" | grep -o '/[a-z/]*share/driftkey' | grep -vxF "$prefix/share/driftkey")" ]
  if command -v groff >/dev/null 2>&1; then
    check "$page(6) formats without a warning" [ -z "$(groff -man -ww -z "$file" 2>&1)" ]
  fi
done

entry=$root/share/applications/driftkey.desktop
check "the desktop entry starts the installed game" has_line "$entry" "Exec=$prefix/bin/driftkey"
check "the desktop entry leaves the folder to the game" [ -z "$(grep '^Path=' "$entry")" ]
if command -v desktop-file-validate >/dev/null 2>&1; then
  check "the desktop entry is valid" desktop-file-validate "$entry"
fi
icon=$root/share/icons/hicolor/128x128/apps/driftkey.png
# A PNG signature, then the IHDR chunk with a width and height of 128.
check "the icon is a 128x128 PNG" \
  [ "$(od -An -tx1 -N24 "$icon" 2>/dev/null | tr -d ' \n')" = "89504e470d0a1a0a0000000d4948445200000080""00000080" ]

# A PNG's width and height, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" 2>/dev/null | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
check "the screenshot for software centres is a 640x480 PNG" [ "$(png_size "$root/share/doc/driftkey/screenshot.png")" = 640x480 ]
check "the Hershey font notice comes with the programs" cmp -s "$source/HERSHEY-FONTS-NOTICE" "$root/share/doc/driftkey/HERSHEY-FONTS-NOTICE"
metainfo=$(ls "$root"/share/metainfo/*.metainfo.xml 2>/dev/null)
check "one metainfo file is installed" [ "$(echo "$metainfo" | wc -w)" -eq 1 ]
for program in driftkey driftkey-sim driftkey-check; do
  check "the metainfo says $program is provided" grep -qF "<binary>$program</binary>" "$metainfo"
done
if command -v appstreamcli >/dev/null 2>&1; then
  check "the metainfo is valid" appstreamcli validate --no-net --pedantic "$metainfo"
fi

# The installed checker passes the installed lessons and tells what it holds.
"$root/bin/driftkey-check" "$lessons"/*.DAT >"$work/check.txt" 2>&1
check "the installed lesson set passes the checker" [ $? -eq 0 ]
first_toprow=$(sed -n '/^;/d; p; q' "$lessons/TOPROW.DAT")
check "the checker lists what it holds" has_line "$work/check.txt" "   1  $first_toprow"

printf 'good\nhello' >"$work/nolineend.dat"
"$root/bin/driftkey-check" "$work/nolineend.dat" >"$work/warned.txt" 2>&1
check "a warning gives exit status 1" [ $? -eq 1 ]
check "the warning names the file and its line" grep -q "^$work/nolineend.dat:2: warning: " "$work/warned.txt"
"$root/bin/driftkey-check" "$work/nolineend.dat" "$work/missing.dat" >/dev/null 2>"$work/missing.txt"
check "a file that cannot be read gives exit status 2" [ $? -eq 2 ]
check "the unreadable file is named" grep -q "missing.dat: cannot be opened" "$work/missing.txt"

# The installed simulator plays the installed top row lesson: the title,
# the warm-up, a beginner game ended at once with Escape, and no more.
"$root/bin/driftkey-sim" --dir "$lessons" --idle 5 --script "$source/tests/install/short-game.script" --trace "$work/trace.txt" \
  -- TOPROW.DAT >"$work/sim.txt" 2>&1
check "the installed simulator plays an installed lesson to the end" [ $? -eq 0 ]
check "the lesson's first practice line falls" grep -qF "\"$first_toprow\\r\"" "$work/trace.txt"

# Without a display the game works in the terminal: the usage text after the
# welcome notice's Enter.
printf '\r' | env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" "$root/bin/driftkey" HELP >"$work/help.txt" 2>&1
check "the installed game prints its usage text headless" grep -q "^DRIFTKEY \[file\] \[-mode\]" "$work/help.txt"

# Started where there is no practice file, by a new player, the installed
# game finds its own lesson set and plays in the player's lesson folder.
mkdir "$work/home"
(cd "$work/home" && printf '\r' | env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$work/home" \
  "$root/bin/driftkey" >"$work/new-player.txt" 2>&1)
check "a new player's game finds DRIFTKEY.DAT" grep -q "needs a graphics screen" "$work/new-player.txt"
check "... in the lesson folder filled with the installed set" \
  diff -r "$lessons" "$work/home/.local/share/driftkey/lessons"

DESTDIR=$dest cmake -DBUILD_DIR="$build" -DPREFIX="$prefix" -P "$source/tools/uninstall.cmake" >"$work/uninstall.log" 2>&1
check "the uninstall succeeds" [ $? -eq 0 ]
check "the uninstall leaves no file" [ -z "$(find "$dest" ! -type d)" ]
check "the uninstall removes the lesson folder" [ ! -e "$lessons" ]
check "the uninstall removes the documentation folder" [ ! -e "$root/share/doc/driftkey" ]

[ "$failures" -eq 0 ] || { echo "$failures failed"; cat "$work/install.log"; exit 1; }
