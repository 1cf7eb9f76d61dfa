#!/bin/sh
# The window end to end: driftkey and the key-echo program in a real window
# on a private Xvfb, typed at with xdotool, looked at through screenshots,
# and ended by closing the window, by keys and by signals.
# Every look waits for what it expects until a deadline rather than for a
# fixed time, so that a loaded machine makes the test slower, not wrong.
# Usage: window_test.sh DRIFTKEY KEY_ECHO X11_PROBE DRIFTKEY_SIM
set -u
driftkey=$1 key_echo=$2 probe=$3 sim=$4
here=$(cd "$(dirname "$0")" && pwd)
# Under the sanitizers: D-Bus as SDL leaves it is not our leak.
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
# How long, in seconds, each expected picture, line or ending is waited for.
deadline_s=${WINDOW_TEST_DEADLINE_S:-40}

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
check() {  # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Runs COMMAND every tenth of a second until it succeeds (0) or the deadline
# passes (1).
poll() {  # poll COMMAND...
  end_s=$(($(date +%s) + deadline_s))
  until "$@"; do
    [ "$(date +%s)" -ge "$end_s" ] && return 1
    sleep 0.1
  done
}

# A private X server on a display number of its own choosing.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
poll test -s "$work/display" || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY

title='DRIFT-KEY 2'

# Starts a program in the background in $work/run, with no standard input;
# standard output to $work/stdout unless OUT says otherwise ("closed": none).
start() {  # [OUT=...] start COMMAND...
  mkdir -p "$work/run"
  : >"$work/stdout"
  case ${OUT:-$work/stdout} in
    closed) (cd "$work/run" && exec "$@" </dev/null >&- 2>"$work/stderr") & ;;
    *) (cd "$work/run" && exec "$@" </dev/null >"${OUT:-$work/stdout}" 2>"$work/stderr") & ;;
  esac
  app_pid=$!
}
# Waits for a window whose title is TITLE (the game's own by default);
# prints its id.
find_window() {  # find_window [TITLE]
  timeout "$deadline_s" xdotool search --sync --name "^${1:-$title}\$" 2>/dev/null | head -n 1
}
focus() { timeout "$deadline_s" xdotool windowfocus --sync "$window"; }
# Waits for the program to end; sets status to its exit status, or to
# "still running" (and kills it, so that it does not stand in the way of
# what comes next).
wait_end() {
  if poll ended; then
    wait "$app_pid"
    status=$?
  else
    status="still running"
    kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
  fi
  app_pid=
}
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
has_output() { grep -q "$1" "$work/stdout" 2>/dev/null; }
wait_for_output() { poll has_output "$1"; }  # wait_for_output TEXT

# Pictures: "looks NAME CONDITION" takes a shot of $window as NAME until the
# shell CONDITION holds of it; lit, colours and green measure a region of a
# shot ("lit NAME X Y W H"), differ counts the pixels that two shots differ in.
looks() {  # looks NAME CONDITION
  poll shot_meets "$@"
}
shot_meets() {
  "$probe" shot "$window" "$work/$1.ppm" 2>/dev/null && eval "$2"
}
measure() { name=$1; shift; "$probe" measure "$work/$name.ppm" "$@"; }
lit() { measure "$@" | sed 's/^lit=\([0-9]*\).*/\1/'; }
colours() { measure "$@" | sed 's/.* colours=\([0-9]*\).*/\1/'; }
green() { measure "$@" | sed 's/.* green=\([0-9]*\).*/\1/'; }
differ() { "$probe" diff "$work/$1.ppm" "$work/$2.ppm"; }

# The picture is 1280x960: the text screen's 25 rows are 38.4 pixels high.
row_lit() { lit "$1" 0 $(($2 * 384 / 10)) 1280 38; }  # row_lit NAME ROW

printf 'The quick brown fox.\nJumps over the lazy dog.\n' >"$work/DRIFTKEY.DAT"
with_practice_file() { mkdir -p "$work/run" && cp "$work/DRIFTKEY.DAT" "$work/run/"; }
without_practice_file() { rm -f "$work/run/DRIFTKEY.DAT"; }

# --- driftkey: the welcome notice on the text screen, then graphics. --------
with_practice_file
start "$driftkey"
window=$(find_window)
check "driftkey opens its window" test -n "$window"
if [ -n "$window" ]; then
  # Row 0 is the banner, row 1 blank, row 2 text.
  check "the welcome notice is on the screen" looks welcome '[ "$(row_lit welcome 0)" -gt 2000 ] && [ "$(row_lit welcome 2)" -gt 2000 ]'
  check "a blank text row stays dark" test "$(lit welcome 0 40 1280 36)" -eq 0
  check "the text is light grey on black" test "$(colours welcome 0 0 1280 38)" -le 2
  focus
  xdotool key Return
  check "Enter moves on to the graphics screen, stars in several colours" \
    looks graphics '[ "$(differ welcome graphics)" -gt 2000 ] && [ "$(colours graphics 0 0 1280 960)" -ge 3 ]'

  # A wide window: the picture stays 4:3 in the middle (933x700 from x=233),
  # black bars beside it.
  xdotool windowsize "$window" 1400 700
  check "a wide window shows the picture in the middle between black bars" \
    looks wide '[ "$(lit wide 0 0 230 700)$(lit wide 1170 0 230 700)" = 00 ] && [ "$(lit wide 233 0 933 700)" -gt 50 ]'

  "$probe" close "$window"
  wait_end
  check "closing the window ends driftkey with status 0 (got $status)" test "$status" = 0
  check "driftkey says at most one line on standard error" test "$(wc -l <"$work/stderr")" -le 1
fi

# --- The key path: host keys to BIOS words and shift flags. ----------------
start "$key_echo" go
window=$(find_window)
check "the key-echo program opens its window" test -n "$window"
if [ -n "$window" ] && wait_for_output 'offered 0'; then
  focus
  # Twenty keys while the program holds: the BIOS buffer keeps fifteen.
  xdotool type --delay 20 abcdefghijklmnopqrst
  check "the twenty keys reach the window while the program holds" wait_for_output 'offered 20'
  touch "$work/run/GO"
  wait_for_output reading
  xdotool key alt+Return               # the host's fullscreen key: not for the program
  xdotool key a
  xdotool keydown 50 key 38 keyup 50   # left Shift + A
  xdotool keydown 62 key 56 keyup 62   # right Shift + B
  xdotool key Return F1 Left ctrl+a BackSpace Escape
  xdotool keydown 50 keydown 62 key 39 keyup 62 keyup 50   # both Shifts + S
  expected=$(printf '%s\n' 1E61 3062 2E63 2064 1265 2166 2267 2368 1769 246A 256B 266C 326D 316E 186F | sed 's/$/ 00/'
             printf '%s\n' '1E61 00' '1E41 02' '3042 01' '1C0D 00' '3B00 00' '4B00 00' '1E01 00' '0E08 00' '011B 00' '1F53 03')
  echoed() { sed -n '/^reading$/,$p' "$work/stdout" | sed '1d'; }
  all_echoed() { [ "$(echoed | wc -l)" -ge 25 ]; }
  poll all_echoed
  got=$(echoed)
  check "keys reach the program as BIOS words with their shift flags" test "$got" = "$expected"
  [ "$got" = "$expected" ] || { echo "expected:"; echo "$expected"; echo "got:"; echo "$got"; }
  check "the echoed keys are on the text screen" looks echo '[ "$(lit echo 0 600 1280 38)" -gt 500 ]'
  kill -TERM "$app_pid"
  wait_end
  check "SIGTERM ends the program with status 0 (got $status)" test "$status" = 0
fi

# --- Signals that end a process: the program ends cleanly with status 0. ---
# Each as a shell would leave it (a background job starts with SIGINT
# ignored): SIGINT as Ctrl+C in the terminal that started it sends, SIGHUP
# as that terminal closing, SIGPIPE as kill sends it.
for signal in INT HUP PIPE; do
  start env --default-signal=$signal "$key_echo" 0
  window=$(find_window)
  if [ -n "$window" ] && wait_for_output reading; then
    kill -$signal "$app_pid"
    wait_end
    check "SIG$signal ends the program with status 0 (got $status)" test "$status" = 0
  else
    check "the key-echo program opens its window for SIG$signal" false
  fi
done

# --- Standard output whose reader has gone: the game goes on. --------------
# head reads the first line and leaves; what the program prints after that
# only stops the mirror on standard output.
rm -f "$work/pipe" && mkfifo "$work/pipe"
head -n 1 <"$work/pipe" >"$work/head" &
head_pid=$!
OUT=$work/pipe start env --default-signal=PIPE "$key_echo" 0
window=$(find_window)
if [ -n "$window" ]; then
  wait "$head_pid"
  focus
  xdotool type --delay 20 abc
  check "with its output's reader gone, the program still echoes keys on the screen" \
    looks piped '[ "$(row_lit piped 4)" -gt 300 ]'
  "$probe" close "$window"
  wait_end
  check "... and closing the window ends it with status 0 (got $status)" test "$status" = 0
else
  check "the key-echo program opens its window with its output to head" false
fi

# --- Standard output or error closed: the X connection must not take it. ---
for closed in 1 2; do
  with_practice_file
  if [ "$closed" = 1 ]; then
    OUT=closed start "$driftkey"
  else
    (cd "$work/run" && exec "$driftkey" </dev/null >"$work/stdout" 2>&-) &
    app_pid=$!
  fi
  window=$(find_window)
  if [ -n "$window" ]; then
    check "with descriptor $closed closed, the welcome notice shows" looks closed '[ "$(row_lit closed 0)" -gt 2000 ]'
    focus
    xdotool key Return
    check "... and Enter moves on to graphics" looks closed_graphics '[ "$(differ closed closed_graphics)" -gt 2000 ]'
    "$probe" close "$window"
    wait_end
    check "... and closing the window ends driftkey with status 0 (got $status)" test "$status" = 0
  else
    check "driftkey opens its window with descriptor $closed closed" false
  fi
done

# --- The Hercules card's monitor: its text screens are green too. ---------
start "$key_echo" 0 herc
window=$(find_window)
if [ -n "$window" ] && wait_for_output reading; then
  check "after Hercules graphics, the text screen is green" \
    looks herc '[ "$(row_lit herc 0)" -gt 300 ] && [ "$(green herc 0 0 1280 77)" = "$(lit herc 0 0 1280 77)" ]'
  kill -TERM "$app_pid"
  wait_end
else
  check "the key-echo program opens its window in Hercules mode" false
fi

# --- A game recorded in the window replays to the same trace. --------------
# Keys at uneven gaps, Shift held for the capitals; the replay in the
# simulator and the one in the window give the trace the game gave.
same_trace() { cmp -s "$work/game.trace" "$1" || { diff "$work/game.trace" "$1" | head -n 6; false; }; }
with_practice_file
start "$driftkey" --mute --record "$work/game.rec" --trace "$work/game.trace"
window=$(find_window)
if [ -n "$window" ] && looks rec_welcome '[ "$(row_lit rec_welcome 0)" -gt 2000 ]'; then
  focus
  xdotool key Return; sleep 6.3
  xdotool key x; sleep 0.9                      # past the title, into the warm-up
  xdotool type --delay 73 asdf; sleep 0.41
  xdotool keydown shift key q keyup shift; sleep 0.23
  xdotool key Escape; sleep 1.1                 # the level menu
  xdotool key 2; sleep 1.2                      # a beginner's game
  kill -STOP "$app_pid"; sleep 0.5; kill -CONT "$app_pid"; sleep 0.5   # the host stalls
  xdotool keydown shift key t keyup shift; sleep 0.17
  xdotool type --delay 61 "he quick"; sleep 0.37
  xdotool type --delay 143 " brown fox."; sleep 0.05
  xdotool key Return; sleep 0.8
  xdotool keydown shift key j keyup shift
  xdotool type --delay 97 "umps ovr"; sleep 0.6
  xdotool key Escape; sleep 1.3                 # the game ends early
  xdotool key n
  wait_end
  check "the recorded game ends by its own n with status 0 (got $status)" test "$status" = 0
  check "the record holds the capitals' Shift" grep -q ' hold left$' "$work/game.rec"
  check "... and notes the host's stall" grep -q ' stall [0-9.]*s$' "$work/game.rec"
  (cd "$work/run" && "$sim" --script "$work/game.rec" --trace "$work/sim.trace" >/dev/null 2>"$work/sim.err")
  check "the simulator replays the record to the same trace (status $?)" same_trace "$work/sim.trace"
  check "... and finds that the replay ended as the record did" test ! -s "$work/sim.err"
  start "$driftkey" --mute --replay "$work/game.rec" --trace "$work/replay.trace"
  wait_end
  check "the window replays the record to the same trace, status $status" same_trace "$work/replay.trace"
  # Escape ends a replay in the window, as closing it does.
  start "$driftkey" --mute --replay "$work/game.rec" --trace "$work/escaped.trace"
  window=$(find_window)
  if [ -n "$window" ] && looks esc_welcome '[ "$(row_lit esc_welcome 0)" -gt 2000 ]'; then
    focus
    xdotool key Escape
    wait_end
    check "Escape ends a replay in the window with status 0 (got $status)" test "$status" = 0
    check "... before the record's end" test "$(wc -l <"$work/escaped.trace")" -lt "$(wc -l <"$work/game.trace")"
  else
    check "driftkey opens its window to replay a record" false
  fi
else
  check "driftkey opens its window to record a game" false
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
