#!/usr/bin/env bash
# tools/wine-run-test.sh against a stand-in for wine that follows a script of outcomes, one
# per start: a start that Wine ends silently is made once more, and only that one; the
# program's output, error output and exit code reach the caller as they were.
set -uo pipefail
runner=$(readlink -f "$(dirname "$0")/wine-run-test.sh")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The stand-in takes the next line of $scratch/script: "CODE OUT ERR" (- for nothing) and
# counts its starts in $scratch/starts.
cat >"$scratch/wine" <<'STANDIN'
#!/usr/bin/env bash
starts=$(($(cat "$SCRATCH/starts" 2>/dev/null || echo 0) + 1))
echo "$starts" >"$SCRATCH/starts"
read -r code out err < <(sed -n "${starts}p" "$SCRATCH/script")
[ "$out" = - ] || echo "$out"
[ "$err" = - ] || echo "$err" >&2
exit "$code"
STANDIN
chmod +x "$scratch/wine"

bad=0
# script | expected code | expected stdout | starts | stderr must have "once more" (1/0)
check() {
  local script=$1 want_code=$2 want_out=$3 want_starts=$4 want_notice=$5
  printf '%b' "$script" >"$scratch/script"
  rm -f "$scratch/starts"
  local out code starts notice=0
  out=$(SCRATCH=$scratch PATH="$scratch:$PATH" "$runner" test.exe 2>"$scratch/err")
  code=$?
  starts=$(cat "$scratch/starts")
  grep -q "once more" "$scratch/err" && notice=1
  if [ "$code/$out/$starts/$notice" != "$want_code/$want_out/$want_starts/$want_notice" ]; then
    echo "script '$script': code/out/starts/notice $code/$out/$starts/$notice," \
      "expected $want_code/$want_out/$want_starts/$want_notice"
    bad=1
  fi
}
check '0 passed -\n' 0 passed 1 0
check '3 - -\n0 passed -\n' 0 passed 2 1         # Wine's silent failure, then the run
check '1 failed -\n0 passed -\n' 1 failed 1 0    # a test that failed is not run again
check '1 - crash-report\n0 passed -\n' 1 "" 1 0  # nor one that wrote only to stderr
check '3 - -\n3 - -\n0 passed -\n' 3 "" 2 1      # a second silent end is the answer
exit $bad
