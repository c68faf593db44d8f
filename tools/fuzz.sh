#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang into build-fuzz/ and runs each one, one after
# the other, for a fixed time, starting from the seeds in fuzz/corpus/. Fails when any target
# crashes, leaks, hangs, runs out of memory or trips a sanitizer; the input that did it is left
# in build-fuzz/artifacts/ and the target's output in build-fuzz/logs/.
#
#   tools/fuzz.sh [SECONDS [TARGET...]]     SECONDS per target (default 30), all targets by default
#
# Environment: JOBS, the build's parallel jobs (default: every core). What the fuzzers find
# beyond the seeds stays in build-fuzz/corpus/ and is where the next run starts.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

seconds=${1:-30}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(command_file ini_file settings_load command_encoding upload
                                frame_assembler)

# The packages come from .ci/run, the single source of set-up.
fuzz_packages=()
eval "$(grep -m1 '^fuzz_packages=(' .ci/run || true)"
((${#fuzz_packages[@]})) || fuzz_packages=(clang libclang-rt-14-dev)
tools/install-packages.sh "${fuzz_packages[@]}"

cmake -S . -B build-fuzz -G Ninja -DKALMIRA_FUZZ=ON -DKALMIRA_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz -j "${JOBS:-$(nproc)}" --target fuzzers

mkdir -p build-fuzz/artifacts build-fuzz/logs
export UBSAN_OPTIONS=print_stacktrace=1
failed=()
printf '%-18s %10s %8s %7s %s\n' target executions exec/s seconds result
for target in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$target
  log=build-fuzz/logs/$target.log
  mkdir -p "$corpus"
  # New inputs go to the first folder only: the seeds in the repository stay as they are.
  # -timeout: an input that takes seconds is a hang, not slowness.
  rc=0
  build-fuzz/fuzz/${target}_fuzz "$corpus" "fuzz/corpus/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$target-" >"$log" 2>&1 || rc=$?
  if ((rc == 0)) && grep -qE 'runtime error:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)' "$log"; then
    rc=1
  fi
  runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -1)
  speed=$(sed -nE 's/^stat::average_exec_per_sec: *([0-9]+)/\1/p' "$log" | tail -1)
  took=$(sed -nE 's/.*Done [0-9]+ runs in ([0-9]+) second.*/\1/p' "$log" | tail -1)
  result=ok
  if ((rc != 0)); then
    result="FAILED (exit $rc, see $log)"
    failed+=("$target")
  fi
  printf '%-18s %10s %8s %7s %s\n' "$target" "${runs:--}" "${speed:--}" "${took:--}" "$result"
  if ((rc != 0)); then
    grep -E 'FUZZ_CHECK|ERROR:|runtime error:|SUMMARY:|Test unit written' "$log" | head -20 >&2
  fi
done

if ((${#failed[@]})); then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: ${#targets[@]} passed, 0 failed"
