#!/usr/bin/env bash
# Builds and runs every test: a formatting check, a release build with
# warnings as errors (each benchmark run once, briefly, so that a broken one
# fails), the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, and each fuzz target for a bounded
# time from its seed corpus. A stage whose checks fail does not stop the
# others; a build that fails stops the script. It ends with one line per stage
# that ran, counted from that stage's own runs, and fails if any check failed.
# QUORVIN_JOBS sets the parallelism (all cores by default) and
# QUORVIN_FUZZ_SECONDS the time of each fuzz target (30 s).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
summary=()
failures=0

# Records a stage's counts for the closing lines.
record() { # stage passed failed [skipped]
  summary+=("$1: $2 passed, $3 failed${4:+, $4 skipped}")
  failures=$((failures + $3))
}
print_summary() {
  local line
  if ((${#summary[@]})); then
    echo
    for line in "${summary[@]}"; do echo "$line"; done
  fi
  rm -rf "$work"
}
trap print_summary EXIT

# Runs ctest with the given arguments and records its counts as `stage`; a
# run that ends without its closing count is one failure.
run_ctest() { # stage ctest-arguments...
  local stage=$1 status=0 counts
  shift
  ctest "$@" --no-tests=error --output-on-failure 2>&1 | tee "$work/ctest.log" || status=$?
  # "100% tests passed, 0 tests failed out of 174"
  counts=$(sed -n 's/.* \([0-9][0-9]*\) tests failed out of \([0-9][0-9]*\)$/\1 \2/p' \
    "$work/ctest.log" | tail -n 1)
  local failed=${counts% *} total=${counts#* } skipped
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$work/ctest.log" || true)
  if [ -z "$counts" ]; then
    failed=1 total=1 skipped=0
  elif ((status != 0 && failed == 0)); then
    failed=1 total=$((total + 1))
  fi
  record "$stage" $((total - failed - skipped)) "$failed" "$skipped"
}

bash scripts/deps.sh
jobs=${QUORVIN_JOBS:-$(nproc)}
fuzz_seconds=${QUORVIN_FUZZ_SECONDS:-30}

git ls-files -z '*.cpp' '*.hpp' >"$work/sources"
checked=$(tr -cd '\0' <"$work/sources" | wc -c)
format_status=0
xargs -0 clang-format --dry-run --Werror <"$work/sources" 2>"$work/format.log" || format_status=$?
cat "$work/format.log"
unformatted=$({ grep -o '^[^:]*:[0-9]*:[0-9]*: error: code should be clang-formatted' \
  "$work/format.log" || true; } | cut -d: -f1 | sort -u | wc -l)
if ((format_status != 0 && unformatted == 0)); then unformatted=$checked; fi
record formatting $((checked - unformatted)) "$unformatted"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIN_WERROR=ON -DQUORVIN_TESTS=ON -DQUORVIN_BENCH=ON
cmake --build build/release -j "$jobs"
run_ctest release --test-dir build/release -j "$jobs"
benched=0
bench_failed=0
for bench in build/release/bench/*_bench; do
  echo "running $(basename "$bench") once"
  if QUORVIN_BENCH_SMOKE=1 "$bench" --benchmark_min_time=0.001 --benchmark_repetitions=1 >/dev/null; then
    benched=$((benched + 1))
  else
    echo "$(basename "$bench") failed"
    bench_failed=$((bench_failed + 1))
  fi
done
record benchmarks "$benched" "$bench_failed"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_WERROR=ON \
      -DQUORVIN_SANITIZE=ON -DQUORVIN_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest sanitizers --test-dir build/sanitize -j "$jobs"

# The tests that start threads, by name, in programs built for ThreadSanitizer.
thread_tests='Thread|Racing'
cmake -S . -B build/thread -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_WERROR=ON \
      -DQUORVIN_TSAN=ON -DQUORVIN_BENCH=OFF
cmake --build build/thread -j "$jobs" --target lazy_test log_call_test
TSAN_OPTIONS=halt_on_error=1 \
  run_ctest threads --test-dir build/thread -j "$jobs" -R "$thread_tests"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVIN_WERROR=ON -DQUORVIN_FUZZ=ON -DQUORVIN_TESTS=OFF
cmake --build build/fuzz -j "$jobs"
fuzzed=0
fuzz_failed=0
corpus="$work/corpus"
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  rm -rf "$corpus"
  mkdir "$corpus"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${fuzz_seconds}s"
  if "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -rss_limit_mb=4096 \
    -print_final_stats=1 "$corpus" 2>&1 | tail -n 12; then
    fuzzed=$((fuzzed + 1))
  else
    echo "$name failed"
    fuzz_failed=$((fuzz_failed + 1))
  fi
done
record fuzzing "$fuzzed" "$fuzz_failed"

((failures == 0))
