# What the window's end-to-end scripts share, sourced by each (with here set
# to their folder): the tools they need, the checks of checks.sh, a private X
# server on a display of its own choosing, and a scratch folder that takes
# the program and the server with it when the script ends.

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
unset WAYLAND_DISPLAY
. "$here/checks.sh"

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

# Makes the scratch folder work; at the end the program (app_pid) is killed,
# the server (xvfb_pid) ended and the folder removed.
make_scratch() {
  work=$(mktemp -d)
  xvfb_pid=
  app_pid=
  trap end_scratch EXIT
}
end_scratch() {
  [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
