#!/bin/sh
# The window end to end: driftkey and the key-echo program in a real window
# on a private Xvfb, typed at with xdotool, looked at through screenshots,
# and ended by closing the window, by keys and by signals. The checks are in
# sections that share nothing, each on an Xvfb of its own, run at once.
# Every look waits for what it expects until a deadline rather than for a
# fixed time, so that a loaded machine makes the test slower, not wrong.
# Usage: window_test.sh DRIFTKEY KEY_ECHO X11_PROBE DRIFTKEY_SIM FRAMEBUFFER_TESTS DRIFTKEY_STATS
set -u
driftkey=$1 key_echo=$2 probe=$3 sim=$4 framebuffer_tests=$5 stats=$6
here=$(cd "$(dirname "$0")" && pwd)
# Under the sanitizers: D-Bus as SDL leaves it is not our leak.
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
. "$here/x_session.sh"
work=$(mktemp -d)
# The games played here are kept in the scratch folder, not the home folder.
export XDG_DATA_HOME="$work/data"
xvfb_pid=
app_pid=
sections=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
}
# The sections' own clean-ups end their programs and servers first.
cleanup_all() {
  for pid in $sections; do kill "$pid" 2>/dev/null; done
  wait
  rm -rf "$work"
}
trap cleanup_all EXIT

# Runs the checks of a section (a shell function and its arguments) in the
# background, in a work folder and on an X server of its own: the sections
# share nothing (not even the keyboard's focus), so they run at once. Its
# report and its count of failures are read at the end, in order.
section() {  # section NAME FUNCTION [ARGS...]
  name=$1; shift
  mkdir -p "$work/$name"
  (
    work=$work/$name failures=0 app_pid= xvfb_pid=
    trap cleanup EXIT
    trap 'exit 1' TERM
    printf 'The quick brown fox.\nJumps over the lazy dog.\n' >"$work/DRIFTKEY.DAT"
    start_x || exit 1
    "$@"
    if [ "$failures" -ne 0 ]; then
      echo "$failures check(s) failed; the program's standard error:"
      cat "$work/stderr" 2>/dev/null
    fi
    echo "$failures" >"$work/failures"
  ) >"$work/$name.out" 2>&1 &
  sections="$sections $!"
  names="${names:-} $name"
}

title='DRIFT-KEY 2'
kept_title='DRIFT-KEY 2 - ended: press a key to close'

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

# Presses KEY and waits for what it does to show: the picture differs from
# the one before the key.
press_and_wait() {  # press_and_wait KEY
  shot_meets pressed_before true
  xdotool key "$1"
  looks pressed_after '[ "$(differ pressed_before pressed_after)" -gt 2000 ]'
}
# The title takes no key until it has grown and shows its prompt at the
# bottom of the screen: whether that region of shot NAME is lit.
prompt_lit() { [ "$(lit "$1" 414 916 448 20)" -gt 1000 ]; }  # prompt_lit NAME

# The picture is 1280x960: the text screen's 25 rows are 38.4 pixels high.
row_lit() { lit "$1" 0 $(($2 * 384 / 10)) 1280 38; }  # row_lit NAME ROW

# Starts driftkey with ARGS, waits for its window and its welcome notice (a
# shot as NAME), and presses Enter there; false when either never comes.
past_welcome() {  # past_welcome NAME [ARGS...]
  name=$1; shift
  start "$driftkey" "$@"
  window=$(find_window)
  [ -n "$window" ] && looks "$name" "[ \"\$(row_lit $name 0)\" -gt 2000 ]" || return 1
  focus
  xdotool key Return
}

with_practice_file() { mkdir -p "$work/run" && cp "$work/DRIFTKEY.DAT" "$work/run/"; }
without_practice_file() { rm -f "$work/run/DRIFTKEY.DAT"; }


# --- Sections.

framebuffer() {
  # --- The window's framebuffer shared with the server, on its own. -----------
  check "the shared-memory framebuffer shows what is sent, colour by colour" \
    "$framebuffer_tests" --gtest_brief=1
}

keys_and_signals() {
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

  # --- No audio device: one line on standard error, and the game plays. -----
  with_practice_file
  start env SDL_AUDIODRIVER=no-such-driver "$driftkey"
  window=$(find_window)
  if [ -n "$window" ]; then
    check "with no audio device the welcome notice shows" looks mute '[ "$(row_lit mute 0)" -gt 2000 ]'
    check "... and standard error says there is no sound" grep -q 'no audio device' "$work/stderr"
    focus
    xdotool key Return
    check "... and Enter moves on to graphics" looks mute_graphics '[ "$(differ mute mute_graphics)" -gt 2000 ]'
    "$probe" close "$window"
    wait_end
    check "... and closing the window ends driftkey with status 0 (got $status)" test "$status" = 0
  else
    check "driftkey opens its window with no audio device" false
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

  # --- A flood of keys: the BIOS buffer is the only buffer. ------------------
  # 25,000 keys at once while the program holds: what finds the buffer full is
  # dropped as it comes, so all of them are offered within moments of the
  # flood's end (queued in the host, they would trickle in at one a
  # millisecond for many seconds more), the program then reads the fifteen the
  # buffer kept, and an Escape struck after them is read at once.
  rm -f "$work/run/GO"
  start "$key_echo" go
  window=$(find_window)
  if [ -n "$window" ] && wait_for_output 'offered 0'; then
    focus
    xdotool type --delay 0 "$(head -c 25000 /dev/zero | tr '\0' a)"
    saved_deadline_s=$deadline_s deadline_s=5
    check "a flood of 25,000 keys is taken in as it comes" wait_for_output 'offered 25000$'
    deadline_s=$saved_deadline_s
    touch "$work/run/GO"
    wait_for_output reading
    fifteen_read() { [ "$(sed -n '/^reading$/,$p' "$work/stdout" | grep -c '^1E61 00$')" -ge 15 ]; }
    poll fifteen_read
    xdotool key Escape
    escaped() { has_output '^011B 00$'; }
    poll escaped
    got=$(sed -n '/^reading$/,$p' "$work/stdout" | sed '1d' | uniq -c | tr -s ' ' | tr '\n' ,)
    check "the program reads the fifteen keys the buffer kept, then the Escape (got $got)" \
      test "$got" = " 15 1E61 00, 1 011B 00,"
    "$probe" close "$window"
    wait_end
  else
    check "the key-echo program opens its window for the flood" false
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

}

# --- Every screen of the game ended from outside: status 0. ---------------
# The keys that lead from the welcome notice to each screen, as xdotool
# names them; each screen is then ended by closing the window, by SIGTERM
# and by SIGINT. Each key is pressed once the screen before it has shown
# (the title's, once its prompt has), and the screen is ended once its own
# has.
screen_keys() {
  case $1 in
    welcome) ;;
    title) echo Return ;;
    warm-up) echo Return Return ;;
    menu) echo Return Return Escape ;;
    falling-line) echo Return Return Escape 2 ;;
    guided-practice) echo Return Return Escape 5 ;;
    chooser) echo Return Return Escape 1 ;;
    play-again) echo Return Return Escape 2 Escape ;;
  esac
}
screens_ended_by() {  # screens_ended_by ENDING: close, or a signal's name
  ending=$1
  for screen in welcome title warm-up menu falling-line guided-practice chooser play-again; do
    with_practice_file
    start env --default-signal=INT "$driftkey"
    window=$(find_window)
    if [ -z "$window" ] || ! looks "s_$screen" '[ "$(row_lit "s_$screen" 0)" -gt 2000 ]'; then
      check "driftkey shows its welcome notice before the $screen is ended by $ending" false
      [ -n "$app_pid" ] && kill -KILL "$app_pid" && wait "$app_pid"
      app_pid=
      continue
    fi
    focus
    after_welcome=
    for key in $(screen_keys "$screen"); do
      press_and_wait "$key" || check "the $key that leads to the $screen shows" false
      [ -z "$after_welcome" ] && { looks s_title 'prompt_lit s_title' || check "the title's prompt shows before the $screen" false; }
      after_welcome=yes
    done
    [ "$screen" = chooser ] && wait_for_output 'Enter'
    case $ending in
      close) "$probe" close "$window" ;;
      *) kill -$ending "$app_pid" ;;
    esac
    wait_end
    check "ending the $screen by $ending gives status 0 (got $status)" test "$status" = 0
  done
}


endings_and_kept_screens() {
  # --- SIGQUIT, SIGUSR1 and SIGALRM keep their own action. -------------------
  # They end the process as the signal's own, as in the terminal: the window
  # has nothing of the host's to give back (the X server takes the window
  # away with the connection, the kernel the audio device with the process).
  for signal in QUIT USR1 ALRM; do
    (ulimit -c 0; exec env --default-signal=$signal "$key_echo" 0 </dev/null >"$work/stdout" 2>"$work/stderr") &
    app_pid=$!
    window=$(find_window)
    if [ -n "$window" ] && wait_for_output reading; then
      kill -$signal "$app_pid"
      wait_end
      check "SIG$signal ends the program as its own (got status $status)" test "$(kill -l "$status" 2>/dev/null)" = "$signal"
      gone() { ! xdotool search --name "^$title\$" >/dev/null 2>&1; }
      check "... and its window is gone" poll gone
    else
      check "the key-echo program opens its window for SIG$signal" false
      [ -n "$app_pid" ] && kill -KILL "$app_pid"
      app_pid=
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

  # --- A program that ends on its text screen leaves it there. --------------
  # driftkey help: the welcome notice, then the usage text, then the end.
  with_practice_file
  if past_welcome help_welcome help; then
    window=$(find_window "$kept_title")
    check "at its end, driftkey help keeps the window, the title saying so" test -n "$window"
    [ -n "$window" ] && check "... showing the usage text" looks help '[ "$(differ help_welcome help)" -gt 2000 ] && [ "$(row_lit help 0)" -gt 2000 ]'
    check "... and is still running" kill -0 "$app_pid"
    xdotool key space
    wait_end
    check "... until a key, which ends it with status 0 (got $status)" test "$status" = 0
  else
    check "driftkey help opens its window" false
  fi

  # No practice file: the loader's notice, Enter, the usage text; the window
  # stays until it is closed.
  without_practice_file
  if past_welcome missing_welcome; then
    wait_for_output 'Press ENTER to continue'
    xdotool key Return
    window=$(find_window "$kept_title")
    check "with no practice file, the usage text stays after Enter" test -n "$window"
    [ -n "$window" ] && "$probe" close "$window"
    wait_end
    check "... until the window is closed: status 0 (got $status)" test "$status" = 0
  else
    check "driftkey opens its window with no practice file" false
  fi

  # The exit status is the program's own, whatever ends the kept screen.
  start "$key_echo" 0
  window=$(find_window)
  if [ -n "$window" ] && wait_for_output reading; then
    focus
    xdotool key F10
    window=$(find_window "$kept_title")
    check "a program ending with status 7 keeps its text screen" test -n "$window"
    xdotool key Return
    wait_end
    check "... and ends with status 7 after a key (got $status)" test "$status" = 7
  else
    check "the key-echo program opens its window for F10" false
  fi

  # A normal quit from the game clears the screen: the window closes at once.
  # Escape ends the title's prompt, the warm-up and then the level menu, each
  # once the screen before has shown; a window kept after that would take the
  # next Escape as its key, so each turn first looks for the kept title.
  kept_or_ended() { ended || xdotool search --name "^$kept_title\$" >/dev/null 2>&1; }
  escape_shown() { kept_or_ended || shot_meets escaped '[ "$(differ escape_before escaped)" -gt 2000 ]'; }
  escape_until_kept_or_ended() {
    kept_or_ended && return 0
    shot_meets escape_before true
    xdotool key Escape
    poll escape_shown
    return 1
  }
  with_practice_file
  if past_welcome quit_welcome; then
    looks quit_graphics 'prompt_lit quit_graphics'
    poll escape_until_kept_or_ended
    check "quitting from the level menu keeps no window" ended
    wait_end
    check "... and ends driftkey with status 0 (got $status)" test "$status" = 0
  else
    check "driftkey opens its window for a quit" false
  fi

  # --- A list of video drivers that names the stand-in asks for it. ----------
  # No X server answers on that display: SDL moves on to its offscreen driver.
  start env DISPLAY=:bogus SDL_VIDEODRIVER=x11,offscreen "$key_echo" 0
  check "a driver list naming the offscreen driver opens a window on it" wait_for_output reading
  kill -TERM "$app_pid"
  wait_end

}

recorded_game() {
  # --- A game recorded in the window replays to the same trace. --------------
  # Keys at uneven gaps, Shift held for the capitals; the replay in the
  # simulator and the one in the window give the trace the game gave.
  same_trace() { cmp -s "$work/game.trace" "$1" || { diff "$work/game.trace" "$1" | head -n 6; false; }; }
  with_practice_file
  history="$work/kept"
  start "$driftkey" --mute --record "$work/game.rec" --trace "$work/game.trace" --history "$history"
  window=$(find_window)
  if [ -n "$window" ] && looks rec_welcome '[ "$(row_lit rec_welcome 0)" -gt 2000 ]'; then
    focus
    xdotool key Return                            # the title, until its prompt shows
    looks rec_title 'prompt_lit rec_title'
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
    check "the game is kept, one line in the history" test "$(wc -l <"$history/history.jsonl")" = 1
    check "... played in the window, ended by Escape" grep -q '"where":"window".*"ended":"escape"' "$history/history.jsonl"
    check "... with the record that was written, copied into records/" cmp -s "$work/game.rec" "$(ls "$history"/records/*.rec)"
    check "... and its record proves it" "$stats" --history "$history" --verify
    start "$driftkey" --mute --replay "$work/game.rec" --trace "$work/replay.trace" --history "$history"
    wait_end
    check "the window replays the record to the same trace, status $status" same_trace "$work/replay.trace"
    check "... and keeps no game of it" test "$(wc -l <"$history/history.jsonl")" = 1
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

}

# The framebuffer's own tests first, alone: they are quick, and the only
# ones that ask the server about a window just made, which they want it
# at leisure to answer.
section framebuffer framebuffer
wait "$!"
section keys keys_and_signals
section close screens_ended_by close
section term screens_ended_by TERM
section int screens_ended_by INT
section endings endings_and_kept_screens
section record recorded_game
wait
for name in $names; do
  cat "$work/$name.out"
  section_failures=$(cat "$work/$name/failures" 2>/dev/null) || {
    echo "FAILED: the $name checks ended early"
    section_failures=1
  }
  failures=$((failures + section_failures))
done
sections=

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all window checks passed"
