# The checks every end-to-end script makes, sourced by each: a check that
# counts its failures, and a poll that waits for a condition up to a deadline.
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
