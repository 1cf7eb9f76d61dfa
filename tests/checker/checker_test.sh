#!/bin/sh
# Runs driftkey-check on fixture files in a scratch folder: the names the
# shell gives it, a file of any size, its exit statuses, a full standard
# output, and --fix with the files it writes and the one it never writes.
# Usage: checker_test.sh DRIFTKEY_CHECK
set -u
check_program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0
check() {  # check DESCRIPTION CONDITION...
  what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
run() {  # run ARG...: the status in $status, the output in out.txt and err.txt
  "$check_program" "$@" >out.txt 2>err.txt
  status=$?
}
has() { grep -qF -- "$2" "$1"; }

printf 'good\nline\n' >ok.dat
cp ok.dat 'back\slash.dat'
run 'back\slash.dat'
check "a name with a backslash is the host's name" [ "$status" -eq 0 ]
check "its lines are listed" has out.txt '   2  line'
run 'q:ok.dat'
check "a drive letter is part of the host's name: no such file" [ "$status" -eq 2 ]
check "the missing file is named with the cause" has err.txt "q:ok.dat: cannot be opened: No such file or directory"
mkdir folder
run folder
check "a folder cannot be opened" [ "$status" -eq 2 ]
check "its cause is told" has err.txt "folder: cannot be opened: not an ordinary file"

"$check_program" ok.dat >/dev/full 2>err.txt
status=$?
check "a full standard output fails" [ "$status" -eq 2 ]
check "and says so on standard error" has err.txt "driftkey-check: standard output: No space left on device"

# 10 MB of ordinary lines, and one line of 10 MB: read whole, told in short.
awk 'BEGIN { for (i = 0; i < 190000; ++i) print "the quick brown fox jumps over the lazy dog" }' >big.dat
run big.dat
check "a 10 MB file is checked" [ "$status" -eq 1 ]
check "its lines past the 40th are counted" has out.txt "the 189960 lines from here on are never read"
awk 'BEGIN { s = "x"; while (length(s) < 10485760) s = s s; print s }' >oneline.dat
run oneline.dat
check "a 10 MB line is checked" [ "$status" -eq 1 ]
check "and told in a few lines" [ "$(wc -c <out.txt)" -lt 20000 ]

run
check "no file is a usage error" [ "$status" -eq 2 ]
run --frobnicate ok.dat
check "an unknown option is a usage error" [ "$status" -eq 2 ]
run --fix ok.dat
check "--fix without -o is a usage error" [ "$status" -eq 2 ]

# A lesson with every pitfall a copy can mend: a byte-order mark, CR LF line
# ends, typographic quotes and accents, a Tab, carriage returns alone, a long
# line, an empty line, no last line end, and 45 practice lines.
{
  printf '\357\273\277; lesson\r\n'
  printf 'it\342\200\231s caf\303\251\r\n'
  printf 'a\tb\r\none\rtwo\r\n\r\n'
  printf 'the quick brown fox jumps over the lazy dog and then it runs far away into the woods\r\n'
  i=1
  while [ $i -le 38 ]; do printf 'line %d\r\n' $i; i=$((i + 1)); done
  printf 'last'
} >lesson.dat
cp lesson.dat before.dat
LC_ALL=C.UTF-8 "$check_program" lesson.dat >out.txt 2>&1
check "the lesson is warned of" [ $? -eq 1 ]
check "a UTF-8 character is named" has out.txt "practice line 2: ’ (U+2019) in column 3 cannot be typed; ' can"
LC_ALL=C "$check_program" lesson.dat >out.txt 2>&1
check "in ASCII, by its code point" has out.txt "practice line 2: U+2019 in column 3 cannot be typed; ' can"
run --fix lesson.dat -o mended.dat
check "the mended copy passes" [ "$status" -eq 0 ]
check "the lines past the 40th go to a second file" [ -f mended2.dat ] && has out.txt "mended2.dat: 5 practice lines"
check "the input is left as it was" cmp -s lesson.dat before.dat
run mended.dat mended2.dat
check "the mended files pass the checker" [ "$status" -eq 0 ]
check "its characters are ASCII likes" has out.txt "   1  it's cafe"
check "its line ends are the input's" [ "$(head -n 1 mended.dat | od -An -c | tr -d ' \n')" = ";lesson\\r\\n" ]
run --fix lesson.dat -o mended.dat --lf
check "--lf gives LF line ends" [ "$(head -n 1 mended.dat | od -An -c | tr -d ' \n')" = ";lesson\\n" ]

ln -s lesson.dat link.dat
for out in lesson.dat ./lesson.dat link.dat; do
  run --fix lesson.dat -o "$out"
  check "--fix never writes over its input ($out)" [ "$status" -eq 2 ]
  check "the input is still as it was ($out)" cmp -s lesson.dat before.dat
done
check "the refusal is told" has err.txt "is the file being mended; nothing is written"
run --fix lesson.dat -o folder
check "an output that cannot be written fails" [ "$status" -eq 2 ]
check "and is named" has err.txt "folder: cannot be written"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
