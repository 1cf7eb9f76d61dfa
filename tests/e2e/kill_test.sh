#!/bin/sh
# A window game ended from outside keeps its record: killed (SIGKILL,
# SIGSEGV) after typed keys, its record replays in the simulator up to its
# last key and says where it was cut; with its window killed through X or its
# X server gone, it ends as a closed window does, the record and the trace
# whole. One private Xvfb serves every case; the server's own end comes last.
# Usage: kill_test.sh DRIFTKEY DRIFTKEY_SIM
set -u
driftkey=$(realpath "$1") sim=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export LSAN_OPTIONS
ulimit -c 0  # a SIGSEGV leaves no core behind
. "$here/x_session.sh"
poll_s=0.05

make_scratch

start_x 1024x768 || exit 1
mkdir "$work/run"
cp "$here/../golden/GOLDEN.DAT" "$work/run/DRIFTKEY.DAT"

keys_recorded() { grep -c ' key 0x' "$work/run/game.rec" 2>/dev/null; }
has_keys() { [ "$(keys_recorded)" -ge "$1" ]; }

# Plays a game in the window: past the welcome notice and the title, and
# three keys on the warm-up's keyboard, each waited for in the record.
play() {
  rm -f "$work/run/game.rec" "$work/run/game.trace"
  (cd "$work/run" && exec "$driftkey" --mute --record game.rec --trace game.trace \
    </dev/null >"$work/stdout" 2>"$work/stderr") &
  app_pid=$!
  window=$(timeout "$deadline_s" xdotool search --sync --name '^DRIFT-KEY 2$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || return 1
  timeout "$deadline_s" xdotool windowfocus --sync "$window" || return 1
  n=0
  for key in Return space a s d; do
    n=$((n + 1))
    # A key the game is not yet reading is typed again.
    poll sh -c "xdotool key $key; sleep 0.2; [ \$(grep -c ' key 0x' '$work/run/game.rec') -ge $n ]" || return 1
  done
}
finish() {  # waits for the game to end; sets status
  end_s=$(($(date +%s) + deadline_s))
  while kill -0 "$app_pid" 2>/dev/null && [ "$(date +%s)" -lt "$end_s" ]; do sleep 0.05; done
  kill -KILL "$app_pid" 2>/dev/null
  wait "$app_pid"
  status=$?
  app_pid=
}
# The shorter of two traces is where the longer begins.
one_begins_the_other() {
  a=$(wc -c <"$1") b=$(wc -c <"$2")
  if [ "$a" -le "$b" ]; then head -c "$a" "$2" | cmp -s - "$1"; else head -c "$b" "$1" | cmp -s - "$2"; fi
}
replay() {  # replays game.rec in the simulator; sets replayed
  "$sim" --dir "$work/run" --script "$work/run/game.rec" --trace "$work/replay.trace" \
    >/dev/null 2>"$work/replay.err"
  replayed=$?
}

for signal in KILL SEGV; do
  if ! play; then
    check "SIG$signal: the game took its keys" false
    finish
    continue
  fi
  kill -"$signal" "$app_pid"
  finish
  keys=$(keys_recorded)
  check "SIG$signal: the record keeps its head and the $keys keys typed" \
    sh -c "grep -q '^record 1\$' '$work/run/game.rec' && [ $keys -ge 5 ]"
  check "SIG$signal: the record has no end" sh -c "! grep -q ' end ' '$work/run/game.rec'"
  replay
  check "SIG$signal: the replay ends with the cut record's status 4 (got $replayed)" test "$replayed" -eq 4
  check "SIG$signal: the replay says where the record ends" grep -q 'the record ends here: line' "$work/replay.err"
  check "SIG$signal: the replay took every recorded key" \
    test "$(grep -c ' key 0x' "$work/replay.trace")" -eq "$keys"
  check "SIG$signal: the killed game's trace and the replay's agree" \
    one_begins_the_other "$work/run/game.trace" "$work/replay.trace"
done

# The connection to X lost: the window killed through X, then the server
# itself. Both end as a closed window does.
for loss in window server; do
  if ! play; then
    check "$loss lost: the game took its keys" false
    finish
    continue
  fi
  case $loss in
    window) xdotool windowkill "$window" ;;
    server) kill -TERM "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null; xvfb_pid= ;;
  esac
  finish
  check "$loss lost: the game ends with status 0 (got $status)" test "$status" -eq 0
  check "$loss lost: the record ends with the host's stop and the end" \
    sh -c "tail -n 2 '$work/run/game.rec' | sed 's/^at [0-9.]*s //' | tr '\n' ' ' | grep -qx 'stop 0 end 0 '"
  check "$loss lost: the trace ends with the exit" sh -c "tail -n 1 '$work/run/game.trace' | grep -q ' exit 0\$'"
  check "$loss lost: one line says the display was lost" grep -q 'connection to the display was lost' "$work/stderr"
  replay
  check "$loss lost: the record replays to the same end" sh -c "[ $replayed -eq 0 ] && ! [ -s '$work/replay.err' ]"
  check "$loss lost: the replay gives the game's trace" cmp -s "$work/run/game.trace" "$work/replay.trace"
done

[ "$failures" -eq 0 ] || { echo "$failures failed"; cat "$work/stderr"; exit 1; }
echo "all passed"
