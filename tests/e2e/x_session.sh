# What the window's end-to-end scripts share, sourced by each: the tools they
# need, a check that counts its failures, a poll that waits for a condition
# up to a deadline, and a private X server on a display of its own choosing.
# start_x needs work, the sourcing script's scratch folder.

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
unset WAYLAND_DISPLAY
# How long, in seconds, each expected picture, line or ending is waited for.
deadline_s=${WINDOW_TEST_DEADLINE_S:-40}

failures=0
check() {  # check DESCRIPTION COMMAND...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
# Runs COMMAND every poll_s seconds (a tenth unless set) until it succeeds (0)
# or the deadline passes (1).
poll() {  # poll COMMAND...
  end_s=$(($(date +%s) + deadline_s))
  until "$@"; do
    [ "$(date +%s)" -ge "$end_s" ] && return 1
    sleep "${poll_s:-0.1}"
  done
}
# Starts Xvfb with a screen of the given size (default 1600x1200), and the
# server's options given after it, and points DISPLAY at it; its pid is in
# xvfb_pid.
start_x() {  # start_x [WIDTHxHEIGHT [XVFB OPTIONS...]]
  size=${1:-1600x1200}
  [ $# -gt 0 ] && shift
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp "$@" 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  poll test -s "$work/display" || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  DISPLAY=:$(cat "$work/display")
  export DISPLAY
}
