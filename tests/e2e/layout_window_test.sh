#!/bin/sh
# The window's keyboard layouts on a private Xvfb, typed at with xdotool:
# --emulate dvorak makes the US keys type Dvorak's characters in a game and
# draws the Dvorak board; the default takes the X server's own layout for the
# board, and a layout that is none of the machine's gives the US board with
# a line on standard error.
# Usage: layout_window_test.sh DRIFTKEY
set -u
driftkey=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
. "$here/x_session.sh"
poll_s=0.05
command -v setxkbmap >/dev/null 2>&1 || { echo "SKIP: setxkbmap is not installed"; exit 77; }

make_scratch

# -noreset: the layouts set with setxkbmap outlive its connection.
start_x 1024x768 -noreset || exit 1
mkdir "$work/run"
cp "$here/../golden/GOLDEN.DAT" "$work/run/DRIFTKEY.DAT"

# Starts the game with ARGS, recording and tracing, and waits for its window.
start() {  # start ARGS...
  rm -f "$work/run/game.rec" "$work/run/game.trace"
  (cd "$work/run" && exec "$driftkey" --mute --record game.rec --trace game.trace "$@" \
    </dev/null >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
  window=$(timeout "$deadline_s" xdotool search --sync --name '^DRIFT-KEY 2$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || return 1
  timeout "$deadline_s" xdotool windowfocus --sync "$window"
}
# Types each KEY (an X key name) until the record holds one more key; a key
# the game is not yet reading is typed again.
type_keys() {  # type_keys KEY...
  for key in "$@"; do
    n=$(($(grep -c ' key 0x' "$work/run/game.rec") + 1))
    poll sh -c "xdotool key $key; sleep 0.2; [ \$(grep -c ' key 0x' '$work/run/game.rec') -ge $n ]" || return 1
  done
}
stop() {
  kill -TERM "$app_pid" 2>/dev/null
  wait "$app_pid"
  app_pid=
}
# The words the record holds, in order, on one line.
recorded_words() { grep -o ' key 0x[0-9A-F]*' "$work/run/game.rec" | sed 's/ key //' | tr '\n' ' '; }
traced() { grep -qF "$1" "$work/run/game.trace"; }
# A key's label on the VGA board, by the place of the US key it stands on.
label_at() {  # label_at X Y LABEL: X, Y the key's corner
  echo " text $(($1 + 2)) $(($2 + 2)) DEFAULT_FONT 2 LEFT_TEXT TOP_TEXT 11 \"$3\""
}

# --- Dvorak on a US keyboard. -----------------------------------------------
setxkbmap us
if start --emulate dvorak; then
  # Past the welcome and the title; on the warm-up a s d f, then Escape to
  # the level menu, 2 for a beginner's game, and j k l ; in it.
  type_keys Return space a s d f Escape 2 j k l semicolon
  check "the warm-up board is Dvorak's: o on the S key" traced "$(label_at 191 227 o)"
  check "... and p on the R key" traced "$(label_at 215 203 p)"
  words=$(recorded_words)
  check "the US home row types a o e u on the warm-up (got $words)" \
    sh -c "echo '$words' | grep -q '0x1E61 0x186F 0x1265 0x1675 0x011B'"
  check "... and h t n s in the game" sh -c "echo '$words' | grep -q '0x0332 0x2368 0x1474 0x316E 0x1F73'"
  stop
else
  check "driftkey opens its window to emulate Dvorak" false
  stop
fi

# --- The X server's own layout. ---------------------------------------------
setxkbmap de
if start && type_keys Return space; then
  check "a German server's board has z where a US board has y" poll traced "$(label_at 263 203 z)"
  check "... and no note" test ! -s "$work/stderr"
else
  check "driftkey opens its window on a German server" false
fi
stop

setxkbmap ru
if start && type_keys Return space; then
  check "a Russian server's board is the US one" poll traced "$(label_at 263 203 y)"
  check "... with one line saying so" grep -q 'on-screen keyboard is a US one' "$work/stderr"
else
  check "driftkey opens its window on a Russian server" false
fi
stop

[ "$failures" -eq 0 ] || { echo "$failures failed"; cat "$work/stderr"; exit 1; }
echo "all passed"
