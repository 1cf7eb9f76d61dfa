#!/bin/sh
# The include checker fails on each wrong arrow planted in a copy of src/,
# and passes on the copy as it is.
# Usage: wrong_arrows_test.sh SOURCE_DIR
set -u
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# plant FILE LINE: a copy of src/ with LINE added to FILE; the checker must refuse it.
plant() {
  rm -rf "$work/src"
  cp -R "$source_dir/src" "$work/src"
  printf '%s\n' "$2" >>"$work/src/$1"
  if "$source_dir/tools/check-includes" "$work/src" >"$work/out" 2>&1; then
    echo "FAILED: accepted $1 with $2"
    failures=$((failures + 1))
  elif ! grep -q "${1%/*}" "$work/out"; then
    echo "FAILED: $1 with $2: the message names another file:"; cat "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: refused $1 with $2"
  fi
}

cp -R "$source_dir/src" "$work/src"
"$source_dir/tools/check-includes" "$work/src" || { echo "FAILED: the tree as it is"; failures=$((failures + 1)); }

plant effects/star_field.cpp '#include "drill/falling_line.h"'        # a screen including a higher one
plant text/practice_file.cpp '#include "effects/star_field.h"'        # text includes no other screen
plant state/program_state.cpp '#include "app/startup.h"'              # state points up
plant app/startup.cpp '#include "platform/machine.h"'                 # game code reaching the machine
plant app/startup.cpp '#include "../platform/internal.h"'             # ... by a relative path
plant app/startup.cpp '#include <SDL.h>'                              # SDL outside sdl/
plant effects/star_field.cpp '#include <chrono>'                      # game code reading the host clock
plant state/program_state.cpp '#include <fstream>'                    # ... or host files
plant programs/driftkey.cpp '#include "platform/sdl/window_backend.h"' # a program reaching a backend
plant programs/driftkey_check.cpp '#include "text/practice_file.h"'  # the checker sees only the check
plant platform/graphics.cpp '#include "platform/headless/screenshot.h"'   # the core including a backend
plant platform/include/platform/graphics.h '#include "platform/machine.h"'  # public header leaking the machine
plant platform/terminal/terminal_keys.cpp '#include "platform/sdl/key_translation.h"'  # terminal -> sdl
plant platform/sdl/window_backend.cpp '#include "platform/terminal/terminal_keys.h"'   # sdl -> terminal
plant platform/terminal/terminal_backend.cpp '#include <SDL2/SDL.h>'  # SDL in the terminal backend
plant platform/web/web_keys.cpp '#include "platform/sdl/key_translation.h"'  # web -> sdl
plant platform/sdl/window_backend.cpp '#include "platform/web/web_keys.h"'      # sdl -> web
plant programs/driftkey_web.cpp '#include "platform/web/web_backend.h"'        # a program past the page's entry
plant platform/host/pacing.cpp '#include "platform/realtime/realtime.h"'  # host below the entry
plant drill/falling_line.cpp '#include <cstdlib>'                      # game code reaching the C library
plant text/practice_file_chooser.cpp '#include <cstdio>'              # ... its streams
plant state/program_state.cpp 'void f(void* b) { std::free(b); }'     # the host's heap beside the machine's
plant app/startup.cpp 'void f() { std::printf("x"); }'                # the host's output
plant effects/star_field.cpp 'long f() { return std::time(nullptr); }'  # the host's clock
plant keyboard/guided_practice.cpp 'void f(void* b) { free(b); }'     # ... unqualified
plant drill/error_tally.cpp 'int f() { return ::rand(); }'            # ... or from the global namespace

# A folder with no README of its own.
rm -rf "$work/src" && cp -R "$source_dir/src" "$work/src"
mkdir "$work/src/extra" && printf '// x\n' >"$work/src/extra/x.cpp"
if "$source_dir/tools/check-includes" "$work/src" >/dev/null 2>&1; then
  echo "FAILED: accepted a folder without README"; failures=$((failures + 1))
else
  echo "ok: refused a folder without README"
fi

# A new room is one README line: a host-side room may include the host.
rm -rf "$work/src" && cp -R "$source_dir/src" "$work/src"
mkdir "$work/src/extra"
printf '#include <fstream>\n#include "state/program_state.h"\nvoid f() { std::printf("x"); }\n' >"$work/src/extra/x.cpp"
printf '# src/extra\nIncludes: host state/\n' >"$work/src/extra/README.md"
if "$source_dir/tools/check-includes" "$work/src" >"$work/out" 2>&1; then
  echo "ok: a host room of one README line"
else
  echo "FAILED: refused a host room:"; cat "$work/out"; failures=$((failures + 1))
fi
printf '# src/extra\nIncludes: state/\n' >"$work/src/extra/README.md"
if "$source_dir/tools/check-includes" "$work/src" >/dev/null 2>&1; then
  echo "FAILED: a game room without host took the host's headers"; failures=$((failures + 1))
else
  echo "ok: refused the host in a game room"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all include-rule checks passed"
