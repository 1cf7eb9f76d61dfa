#!/bin/sh
# The golden games: whole games recorded once, replayed by driftkey-sim and
# compared, line for line, with the traces they gave.
# Usage: golden.sh check SIM NAME [SIM OPTIONS...]
#                                   replays NAME.rec, compares with NAME.trace
#        golden.sh regenerate SIM   writes every NAME.trace anew from its record
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=$1 sim=$2
shift 2

# Replays a record on the practice files beside it; the trace goes to $2.
replay() {  # replay NAME TRACE [SIM OPTIONS...]
  name=$1 trace=$2
  shift 2
  "$sim" --dir "$here" --script "$here/$name.rec" --trace "$trace" "$@" >/dev/null
}

case $mode in
  check)
    name=$1
    shift
    got=$(mktemp)
    trap 'rm -f "$got"' EXIT
    replay "$name" "$got" "$@"
    status=$?
    if cmp -s "$here/$name.trace" "$got"; then
      [ "$status" -eq "$(sed -n 's/^at [0-9.]*s end //p' "$here/$name.rec")" ] && exit 0
      echo "FAILED: $name: the replay's status is $status, the record's another"
      exit 1
    fi
    # The first line that differs, numbered, as each trace has it.
    # (diff's first hunk: "NcM" or "NdM" from line N, "NaM" after it; N may
    # be a range "N,N2")
    line=$(diff "$here/$name.trace" "$got" |
      sed -n '1{s/^\([0-9]*\)\(,[0-9]*\)\{0,1\}a.*/\1+1/p;s/^\([0-9]*\)\(,[0-9]*\)\{0,1\}[cd].*/\1/p;}')
    line=$(($line))
    echo "FAILED: $name: the trace differs from line $line on"
    echo "expected: $(sed -n "${line}p" "$here/$name.trace")"
    echo "got:      $(sed -n "${line}p" "$got")"
    echo "(make golden writes the traces anew; review the difference before committing it)"
    exit 1
    ;;
  regenerate)
    for record in "$here"/*.rec; do
      name=$(basename "$record" .rec)
      replay "$name" "$here/$name.trace"
      echo "$name: $(wc -l <"$here/$name.trace") trace lines"
    done
    ;;
  *) echo "usage: golden.sh check SIM NAME | regenerate SIM" >&2; exit 2 ;;
esac
