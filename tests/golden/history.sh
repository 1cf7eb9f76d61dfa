#!/bin/sh
# The history the golden games leave: each record replayed by driftkey-sim
# with --history, its trace still the golden one, its history lines the ones
# kept beside it (NAME.history, checked by hand once), and driftkey-stats
# --verify proving them from the record the run kept.
# Usage: history.sh check SIM STATS NAME   compares NAME's history with NAME.history
#        history.sh regenerate SIM          writes every NAME.history anew
set -u
here=$(cd "$(dirname "$0")" && pwd)
mode=$1 sim=$2
export TZ=UTC

# The run's own record name and the program's version vary; nothing else may.
normalise() {
  sed 's|"version":"[^"]*"|"version":"VERSION"|; s|"record":"records/[^"]*"|"record":"records/RUN.rec"|' "$1"
}

# Plays NAME.rec with the history in $2 and the trace in $3.
play() {  # play NAME DIR TRACE
  "$sim" --dir "$here" --script "$here/$1.rec" --history "$2" --trace "$3" >/dev/null
}

case $mode in
  check)
    stats=$3 name=$4
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    play "$name" "$scratch/history" "$scratch/trace"
    if ! cmp -s "$here/$name.trace" "$scratch/trace"; then
      echo "FAILED: $name: with the history kept, the trace differs from the golden one"
      exit 1
    fi
    touch "$scratch/history/history.jsonl"
    normalise "$scratch/history/history.jsonl" >"$scratch/got"
    if ! cmp -s "$here/$name.history" "$scratch/got"; then
      echo "FAILED: $name: the history lines differ from $name.history"
      diff "$here/$name.history" "$scratch/got" | head -20
      echo "(history.sh regenerate writes them anew; review the difference before committing it)"
      exit 1
    fi
    if [ -s "$scratch/got" ] && ! "$stats" --history "$scratch/history" --verify; then
      echo "FAILED: $name: driftkey-stats --verify does not prove the history"
      exit 1
    fi
    exit 0
    ;;
  regenerate)
    for record in "$here"/*.rec; do
      name=$(basename "$record" .rec)
      scratch=$(mktemp -d)
      play "$name" "$scratch/history" "$scratch/trace"
      touch "$scratch/history/history.jsonl"
      normalise "$scratch/history/history.jsonl" >"$here/$name.history"
      rm -rf "$scratch"
      echo "$name: $(wc -l <"$here/$name.history") history lines"
    done
    ;;
  *) echo "usage: history.sh check SIM STATS NAME | regenerate SIM" >&2; exit 2 ;;
esac
