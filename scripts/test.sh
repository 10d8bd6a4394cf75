#!/usr/bin/env bash
# Builds and runs every test: a formatting check, a release build with
# warnings as errors (each benchmark run once, briefly, so that a broken one
# fails), the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, and each fuzz target for a bounded
# time from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
corpus=$(mktemp -d)
trap 'rm -rf "$log" "$corpus"' EXIT
bash scripts/deps.sh
jobs=$(nproc)
fuzz_seconds=${QUORVIN_FUZZ_SECONDS:-30}

git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run --Werror
echo "formatting checked"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIN_WERROR=ON -DQUORVIN_TESTS=ON -DQUORVIN_BENCH=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure | tee -a "$log"
benched=0
for bench in build/release/bench/*_bench; do
  echo "running $(basename "$bench") once"
  QUORVIN_BENCH_SMOKE=1 "$bench" --benchmark_min_time=0.001 --benchmark_repetitions=1 >/dev/null
  benched=$((benched + 1))
done

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_WERROR=ON \
      -DQUORVIN_SANITIZE=ON -DQUORVIN_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure | tee -a "$log"

# The tests that start threads, by name, in programs built for ThreadSanitizer.
thread_tests='Thread|Racing'
cmake -S . -B build/thread -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_WERROR=ON \
      -DQUORVIN_TSAN=ON -DQUORVIN_BENCH=OFF
cmake --build build/thread -j "$jobs" --target lazy_test log_call_test
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build/thread -j "$jobs" -R "$thread_tests" --no-tests=error --output-on-failure | tee -a "$log"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVIN_WERROR=ON -DQUORVIN_FUZZ=ON -DQUORVIN_TESTS=OFF
cmake --build build/fuzz -j "$jobs"
fuzzed=0
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  rm -rf "${corpus:?}"/*
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -rss_limit_mb=4096 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 12
  fuzzed=$((fuzzed + 1))
done
echo "fuzz targets run: $fuzzed"

# The test runs, the benchmark smoke runs and the fuzz targets in one closing line.
ran=$(awk '/tests failed out of/ { n += $NF } END { print n + 0 }' "$log")
echo "tests: $((ran + benched + fuzzed)) passed, 0 failed"
