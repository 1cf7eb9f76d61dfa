#!/bin/sh
# The window end to end: driftkey and the key-echo program in a real window
# on a private Xvfb, typed at with xdotool, looked at through screenshots,
# and ended by closing the window and by SIGTERM (exit status 0 both ways).
# Usage: window_test.sh DRIFTKEY KEY_ECHO X11_PROBE
set -u
driftkey=$1 key_echo=$2 probe=$3
here=$(cd "$(dirname "$0")" && pwd)
# Under the sanitizers: D-Bus as SDL leaves it is not our leak.
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION CONDITION...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# A private X server on a display number of its own choosing.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY

# Starts a program in the background in $work/run, with no standard input.
start() {
  mkdir -p "$work/run"
  (cd "$work/run" && exec "$@" </dev/null >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
}
# Waits for the program's window; prints its id.
find_window() {
  timeout 20 xdotool search --sync --name '^DRIFT-KEY 2$' 2>/dev/null | head -n 1
}
# Waits up to 10 s for the program to end; sets status to its exit status.
wait_end() {
  status="still running"
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && return
  wait "$app_pid"
  status=$?
  app_pid=
}
wait_for_output() {  # wait_for_output TEXT
  for _ in $(seq 100); do grep -q "$1" "$work/stdout" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
lit() { "$probe" measure "$@" | sed 's/lit=\([0-9]*\).*/\1/'; }
colours() { "$probe" measure "$@" | sed 's/.*colours=//'; }

# --- driftkey: the welcome notice on the text screen, then graphics. --------
mkdir -p "$work/run"
printf 'The quick brown fox.\nJumps over the lazy dog.\n' >"$work/run/DRIFTKEY.DAT"
start "$driftkey"
window=$(find_window)
check "driftkey opens its window" test -n "$window"
if [ -n "$window" ]; then
  sleep 1
  timeout 10 xdotool windowfocus --sync "$window"
  "$probe" shot "$window" "$work/welcome.ppm"
  # 1280x960: the text screen's 25 rows are 38.4 pixels high. Row 0 is the
  # banner, row 1 blank, row 2 text.
  check "the welcome notice is on the screen" test "$(lit "$work/welcome.ppm" 0 0 1280 38)" -gt 2000
  check "a blank text row stays dark" test "$(lit "$work/welcome.ppm" 0 40 1280 36)" -eq 0
  check "the text is light grey on black" test "$(colours "$work/welcome.ppm" 0 0 1280 38)" -le 2

  xdotool key Return
  sleep 2
  "$probe" shot "$window" "$work/graphics.ppm"
  check "Enter moves on to the graphics screen" test "$("$probe" diff "$work/welcome.ppm" "$work/graphics.ppm")" -gt 2000
  check "the graphics screen shows stars in several colours" test "$(colours "$work/graphics.ppm" 0 0 1280 960)" -ge 3

  # A wide window: the picture stays 4:3 in the middle (933x700 from x=233),
  # black bars beside it.
  xdotool windowsize "$window" 1400 700
  sleep 1
  "$probe" shot "$window" "$work/wide.ppm"
  check "the wide window's bars are black" test "$(lit "$work/wide.ppm" 0 0 230 700)$(lit "$work/wide.ppm" 1170 0 230 700)" = "00"
  check "the picture fills the middle" test "$(lit "$work/wide.ppm" 233 0 933 700)" -gt 50

  "$probe" close "$window"
  wait_end
  check "closing the window ends driftkey with status 0 (got $status)" test "$status" = 0
  check "driftkey says at most one line on standard error" test "$(wc -l <"$work/stderr")" -le 1
fi

# --- The key path: host keys to BIOS words and shift flags. ----------------
start "$key_echo" 3000
window=$(find_window)
check "the key-echo program opens its window" test -n "$window"
if [ -n "$window" ] && wait_for_output ready; then
  timeout 10 xdotool windowfocus --sync "$window"
  # Twenty keys while the program holds: the BIOS buffer keeps fifteen.
  xdotool type --delay 20 abcdefghijklmnopqrst
  wait_for_output reading
  xdotool key alt+Return               # the host's fullscreen key: not for the program
  xdotool key a
  xdotool keydown 50 key 38 keyup 50   # left Shift + A
  xdotool keydown 62 key 56 keyup 62   # right Shift + B
  xdotool key Return F1 Left ctrl+a BackSpace Escape
  xdotool keydown 50 keydown 62 key 39 keyup 62 keyup 50   # both Shifts + S
  sleep 1
  expected=$(printf '%s\n' 1E61 3062 2E63 2064 1265 2166 2267 2368 1769 246A 256B 266C 326D 316E 186F | sed 's/$/ 00/'
             printf '%s\n' '1E61 00' '1E41 02' '3042 01' '1C0D 00' '3B00 00' '4B00 00' '1E01 00' '0E08 00' '011B 00' '1F53 03')
  got=$(sed -n '/^reading$/,$p' "$work/stdout" | sed '1d')
  check "keys reach the program as BIOS words with their shift flags" test "$got" = "$expected"
  [ "$got" = "$expected" ] || { echo "expected:"; echo "$expected"; echo "got:"; echo "$got"; }
  "$probe" shot "$window" "$work/echo.ppm"
  check "the echoed keys are on the text screen" test "$(lit "$work/echo.ppm" 0 600 1280 38)" -gt 500
  kill -TERM "$app_pid"
  wait_end
  check "SIGTERM ends the program with status 0 (got $status)" test "$status" = 0
fi

# --- SIGINT, as Ctrl+C in the terminal that started it sends. ---------------
# A background job starts with SIGINT ignored; give it the default back.
start env --default-signal=INT "$key_echo" 0
window=$(find_window)
if [ -n "$window" ] && wait_for_output reading; then
  kill -INT "$app_pid"
  wait_end
  check "SIGINT ends the program with status 0 (got $status)" test "$status" = 0
else
  check "the key-echo program opens its window again" false
fi

# --- A list of video drivers that names the stand-in asks for it. ----------
# No X server answers on that display: SDL moves on to its offscreen driver.
start env DISPLAY=:bogus SDL_VIDEODRIVER=x11,offscreen "$key_echo" 0
check "a driver list naming the offscreen driver opens a window on it" wait_for_output reading
kill -TERM "$app_pid"
wait_end

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed; the program's standard error:"
  cat "$work/stderr"
  exit 1
fi
echo "all window checks passed"
