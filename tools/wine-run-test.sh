#!/usr/bin/env bash
# Runs one test program of the Windows build under Wine: ctest's runner for the Windows build
# (cmake/mingw-w64.cmake), both for listing a program's tests and for running each of them.
#
# Rarely (seen once among the thousands of starts of the CI runs), Wine ends a program it
# was asked to start at once, with an error code and without a byte of output: the program's
# main never ran. A test program always writes something when it runs (googletest's first
# line; a crash under Wine writes its report to stderr), so a run that ended in an error with
# no output at all is Wine's failure to start it, not a test's result: it is said on stderr,
# with the code, and the program is started once more. Any other run is passed on as it was.
# Usage: tools/wine-run-test.sh PROGRAM.exe [ARGUMENTS...]
set -uo pipefail

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT

for attempt in 1 2; do
  started=$(date +%s%N)
  wine "$@" >"$output" 2>"$errors"
  code=$?
  if [ "$code" -eq 0 ] || [ -s "$output" ] || [ -s "$errors" ] || [ "$attempt" -eq 2 ]; then
    break
  fi
  echo "wine-run-test.sh: Wine ended $1 with code $code after" \
    "$((($(date +%s%N) - started) / 1000000)) ms without any output; starting it once more" >&2
done
cat "$output"
cat "$errors" >&2
exit "$code"
