#!/bin/sh
# The Debian package on this machine: installed with apt-get from the .deb
# that `make deb` built, its files checked, the installed simulator and
# checker run on an installed lesson, the installed game played in a window
# on a private Xvfb to its title and closed, then purged, leaving nothing of
# it behind. It changes the machine's packages, so it runs as root and only
# where driftkey is not installed already.
# Usage: deb_test.sh DIR  (the folder holding driftkey_VERSION_ARCH.deb)
set -u
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
deadline_s=${DEB_TEST_DEADLINE_S:-40}

[ "$(id -u)" -eq 0 ] || { echo "deb_test.sh installs a package: run it as root"; exit 2; }
set -- "$dir"/driftkey_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { echo "no single driftkey_*.deb in $dir"; exit 2; }
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
installed() { dpkg-query -W -f='${Status}' driftkey 2>/dev/null | grep -q "ok installed"; }
if installed || [ -e /usr/games/driftkey ]; then
  echo "driftkey is installed on this machine already: purge it first (apt-get purge driftkey)"
  exit 2
fi

export DEBIAN_FRONTEND=noninteractive
# Another apt-get at work on the machine is waited for, not failed on.
apt() { apt-get -y -q -o DPkg::Lock::Timeout=600 "$@"; }

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  installed && apt purge driftkey >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside, it still purges what it installed.
trap 'exit 1' INT TERM HUP

failures=0
check() {  # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Runs COMMAND every tenth of a second until it succeeds or the deadline passes.
poll() {
  end_s=$(($(date +%s) + deadline_s))
  until "$@"; do
    [ "$(date +%s)" -ge "$end_s" ] && return 1
    sleep 0.1
  done
}
has_line() { grep -qxF -- "$2" "$1"; }

apt install --no-install-recommends "$deb" >"$work/apt.log" 2>&1
check "apt-get installs the package" installed
installed || { cat "$work/apt.log"; exit 1; }
dpkg -L driftkey | sort >"$work/files"
paths() { while read -r path; do [ -d "$path" ] || echo "$path"; done <"$work/files"; }
paths >"$work/own"

# --- What the package holds. -------------------------------------------------
lessons=/usr/share/games/driftkey
version=$(dpkg-query -W -f='${Version}' driftkey)
check "the game says the package's version (${version%-*})" \
  [ "$(/usr/games/driftkey --version)" = "DRIFT-KEY 2 ${version%-*}" ]
check "the lesson set is installed whole" diff -r "$source/data" "$lessons"
programs=$(grep '^/usr/games/' "$work/own" | sed 's|.*/||' | sort)
check "the programs are in /usr/games" [ -n "$programs" ]
for program in $programs; do
  check "$program has its manual page" grep -qx "/usr/share/man/man6/$program.6.gz" "$work/own"
done
check "nothing is installed in /usr/bin or /usr/local" [ -z "$(grep -E '^/usr/(bin|local)/' "$work/own")" ]
entry=/usr/share/applications/driftkey.desktop
check "the desktop entry is valid" desktop-file-validate "$entry"
check "the desktop entry starts the installed game" has_line "$entry" "Exec=/usr/games/driftkey"
check "the desktop entry leaves the folder to the game" [ -z "$(grep '^Path=' "$entry")" ]
check "the icon is installed" test -s /usr/share/icons/hicolor/128x128/apps/driftkey.png
metainfo=$(grep '^/usr/share/metainfo/.*\.metainfo\.xml$' "$work/own")
check "the metainfo is valid" appstreamcli validate --no-net "$metainfo"
provided=$(sed -n 's|.*<binary>\(.*\)</binary>.*|\1|p' "$metainfo" | sort)
check "the metainfo provides exactly the installed programs" [ "$provided" = "$programs" ]
check "the screenshot is shipped" test -s /usr/share/doc/driftkey/screenshot.png
check "the copyright file gives the Hershey fonts' acknowledgements" \
  grep -q "originally created by Dr" /usr/share/doc/driftkey/copyright
check "the manual page names the installed lesson folder" zgrep -qF "$lessons/" /usr/share/man/man6/driftkey.6.gz

# --- The installed tools on an installed lesson. -----------------------------
/usr/games/driftkey-check "$lessons/HOMEROW.DAT" >"$work/check.txt" 2>&1
check "the installed checker passes an installed lesson" [ $? -eq 0 ]
first=$(sed -n '/^;/d; p; q' "$lessons/HOMEROW.DAT")
check "... and lists its first practice line" has_line "$work/check.txt" "   1  $first"
/usr/games/driftkey-sim --dir "$lessons" --idle 5 --script "$here/../install/short-game.script" --trace "$work/sim.trace" \
  -- HOMEROW.DAT >/dev/null 2>&1
check "the installed simulator plays an installed lesson to the end" [ $? -eq 0 ]
check "... whose first practice line falls" grep -qF "\"$first\\r\"" "$work/sim.trace"

# --- The installed game in a window, to the title, closed. -------------------
# The window's picture and its close request come from the window test's
# probe, built here against Xlib.
c++ -std=c++20 -O1 -o "$work/probe" "$source/tests/e2e/x11_probe.cpp" -lX11
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if poll test -s "$work/display"; then
  DISPLAY=:$(cat "$work/display")
  export DISPLAY
  unset WAYLAND_DISPLAY
  # As the desktop entry starts it: in a new player's home, which holds no
  # practice file.
  home=$work/home
  mkdir -p "$home"
  (cd "$home" && HOME=$home && export HOME && unset XDG_DATA_HOME &&
    exec /usr/games/driftkey --mute --trace "$work/game.trace" </dev/null >/dev/null 2>"$work/stderr") &
  app_pid=$!
  window=$(timeout "$deadline_s" xdotool search --sync --name '^DRIFT-KEY 2$' 2>/dev/null | head -n 1)
  check "the installed game opens its window" test -n "$window"
  if [ -n "$window" ]; then
    # lit NAME REGION...: a picture of the window as NAME, and how many of its
    # pixels are lit in the region.
    lit() {
      name=$1; shift
      "$work/probe" shot "$window" "$work/$name.ppm" 2>/dev/null &&
        "$work/probe" measure "$work/$name.ppm" "$@" | sed 's/^lit=\([0-9]*\).*/\1/'
    }
    # The welcome notice's banner fills the text screen's first row; the
    # title's letters, grown over the stars, the top tenth of the picture,
    # and its prompt at last the bottom rows.
    welcome_shows() { [ "$(lit welcome 0 0 1280 38)" -gt 2000 ]; }
    title_shows() {
      [ "$(lit title 0 0 1280 130)" -gt 5000 ] && [ "$(lit title 0 900 1280 50)" -gt 1000 ] &&
        [ "$("$work/probe" diff "$work/welcome.ppm" "$work/title.ppm")" -gt 2000 ]
    }
    check "the window shows the welcome notice" poll welcome_shows
    timeout "$deadline_s" xdotool windowfocus --sync "$window"
    xdotool key Return
    check "Enter at the welcome notice leads to the title and its prompt" poll title_shows
    "$work/probe" close "$window"
    ended() { ! kill -0 "$app_pid" 2>/dev/null; }
    if poll ended; then wait "$app_pid"; status=$?; else status="still running"; kill -KILL "$app_pid"; fi
    app_pid=
    check "closing the window ends the game with status 0 (got $status)" test "$status" = 0
    check "... which had come to the title's prompt" grep -qF '"Press [ENTER] to continue..."' "$work/game.trace"
    check "... in the player's lesson folder, filled with the lesson set" \
      diff -r "$lessons" "$home/.local/share/driftkey/lessons"
  fi
else
  check "Xvfb starts" false
fi

# --- Purged, nothing of it is left. --------------------------------------------
# Every file it installed goes, and so does every folder of its own (those
# named for it); the shared folders stay.
apt purge driftkey >"$work/purge.log" 2>&1
not_installed() { ! installed; }
check "apt-get purges the package" not_installed
left=$(cat "$work/own" - <<END | sort -u | while read -r path; do [ -e "$path" ] || [ -L "$path" ] && echo "$path"; done
$(grep driftkey "$work/files")
END
)
check "every file and folder of the package is gone" [ -z "$left" ]
[ -z "$left" ] || echo "$left"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  cat "$work/stderr" 2>/dev/null
  exit 1
fi
echo "all package checks passed"
