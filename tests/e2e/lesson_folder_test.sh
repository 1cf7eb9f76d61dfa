#!/bin/sh
# A new player's game started where there is no practice file (a home
# folder, a desktop's start): it finds the lesson set installed beside it,
# plays in the player's lesson folder, filled at the first start, and never
# writes over a player's own file there. And --menu, which presses the keys
# before the level menu where the game waits for them: its record replays to
# the game's own trace. The window is SDL's offscreen one, asked for.
# Usage: lesson_folder_test.sh DRIFTKEY DRIFTKEY_SIM DATA_DIR LESSONS_FROM_PROGRAM
set -u
driftkey=$1 sim=$2 data=$3 from_program=$4
here=$(cd "$(dirname "$0")" && pwd)
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS

work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

. "$here/checks.sh"

# The game as installed: the program in its folder, the lesson set where it
# looks for it from there.
mkdir -p "$work/prefix/bin" "$work/prefix/bin/$from_program" "$work/home" "$work/empty"
cp "$driftkey" "$work/prefix/bin/driftkey"
cp "$data"/*.DAT "$work/prefix/bin/$from_program/"
installed=$(cd "$work/prefix/bin/$from_program" && pwd)
game=$work/prefix/bin/driftkey
lessons=$work/home/.local/share/driftkey/lessons

# In the terminal, from a folder with no practice file: the welcome notice's
# Enter, then the practice file is found (the game goes on to ask for
# graphics, which the terminal has not).
terminal() {  # terminal OUTPUT [ENV...] -- [ARGS...]
  out=$1; shift
  (cd "$work/empty" && printf '\r' | env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME="$work/home" \
    "$@" >"$out" 2>&1)
}
terminal "$work/first.txt" "$game"
check "a new player's game finds DRIFTKEY.DAT" grep -q "needs a graphics screen" "$work/first.txt"
check "... in the lesson folder, filled with the installed set" diff -r "$installed" "$lessons"

terminal "$work/xdg.txt" XDG_DATA_HOME="$work/xdg" "$game"
check "XDG_DATA_HOME names the data folder" diff -r "$installed" "$work/xdg/driftkey/lessons"

terminal "$work/named.txt" "$game" LESSON.DAT
check "a practice file named is looked for in the current folder" \
  grep -q "Cannot find data file LESSON.DAT." "$work/named.txt"

# The player's own DRIFTKEY.DAT, and a lesson of the set removed: the folder
# is theirs, and what falls is their line.
printf 'my very own line\n' >"$lessons/DRIFTKEY.DAT"
rm "$lessons/TOPROW.DAT"
ls "$lessons" >"$work/before.txt"
cat >"$work/play.script" <<'END'
key Enter
wait 5s
key Enter
wait 1s
key Esc
wait 1s
key 2
wait 3s
key Esc
wait 2s
key n
END
"$sim" --dir "$lessons" --idle 1 --script "$work/play.script" --record "$work/play.rec" \
  --trace "$work/sim.trace" >/dev/null 2>&1
check "the player's own line falls in the simulator" grep -qF '"my very own line\r"' "$work/sim.trace"

# The window, started in the empty folder as a desktop starts it, replaying
# the game in real time: played in the lesson folder, as the simulator did.
window() {  # window [ARGS...]
  (cd "$work/empty" && exec env -u XDG_DATA_HOME HOME="$work/home" DISPLAY=:none SDL_VIDEODRIVER=offscreen \
    "$game" --mute "$@" </dev/null >/dev/null 2>"$work/stderr") &
  app_pid=$!
}
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
window --replay "$work/play.rec" --trace "$work/window.trace"
if poll ended; then wait "$app_pid"; status=$?; else status="still running"; kill -KILL "$app_pid"; fi
app_pid=
check "the replay in the window ends with status 0 (got $status)" [ "$status" = 0 ]
check "... having played the player's own DRIFTKEY.DAT, as the simulator" cmp -s "$work/sim.trace" "$work/window.trace"
check "the player's own file is kept" [ "$(cat "$lessons/DRIFTKEY.DAT")" = "my very own line" ]
ls "$lessons" >"$work/after.txt"
check "... and nothing is added to the folder" cmp -s "$work/before.txt" "$work/after.txt"

# --menu: the host's Enter, key and Escape bring the level menu; the record
# holds them as typed, and replays to the same trace.
window --menu --record "$work/menu.rec" --trace "$work/menu.trace"
at_menu() { grep -qF '"[6] EXIT Drift-Key NOW"' "$work/menu.trace"; }
check "--menu comes to the level menu with no key typed" poll at_menu
kill -TERM "$app_pid"
if poll ended; then wait "$app_pid"; status=$?; else status="still running"; kill -KILL "$app_pid"; fi
app_pid=
check "... and ends on SIGTERM with status 0 (got $status)" [ "$status" = 0 ]
check "... its record holding Enter, Space and Escape as keys" \
  [ "$(grep -c ' key 0x\(1C0D\|3920\|011B\)$' "$work/menu.rec")" = 3 ]
"$sim" --dir "$lessons" --script "$work/menu.rec" --trace "$work/menu-sim.trace" >/dev/null 2>&1
check "... which the simulator replays to the same trace" cmp -s "$work/menu.trace" "$work/menu-sim.trace"

terminal "$work/menu-terminal.txt" "$game" --menu
check "--menu in the terminal presses Enter at the welcome notice" \
  grep -q "needs a graphics screen" "$work/menu-terminal.txt"
check "... and is still the terminal, whose keyboard is a US one without a word" \
  [ -z "$(grep "layout" "$work/menu-terminal.txt")" ]

[ "$failures" -eq 0 ] || { echo "$failures failed"; cat "$work/stderr"; exit 1; }
