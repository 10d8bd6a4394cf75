#!/usr/bin/env bash
# Builds and runs every test: a release build with warnings as errors, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz
# target for a bounded time from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
bash scripts/deps.sh
jobs=$(nproc)
fuzz_seconds=${QUORVIN_FUZZ_SECONDS:-30}

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIN_WERROR=ON -DQUORVIN_TESTS=ON -DQUORVIN_BENCH=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --output-on-failure | tee -a "$log"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVIN_WERROR=ON \
      -DQUORVIN_SANITIZE=ON -DQUORVIN_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize -j "$jobs" --output-on-failure | tee -a "$log"

CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVIN_WERROR=ON -DQUORVIN_FUZZ=ON -DQUORVIN_TESTS=OFF
cmake --build build/fuzz -j "$jobs"
fuzzed=0
for target in build/fuzz/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus=$(mktemp -d)
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "fuzzing $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -max_len=4096 -rss_limit_mb=4096 -print_final_stats=1 \
    "$corpus" 2>&1 | tail -n 12
  rm -rf "$corpus"
  fuzzed=$((fuzzed + 1))
done
echo "fuzz targets run: $fuzzed"

# Both test runs and the fuzz targets in one closing line.
ran=$(awk '/tests failed out of/ { n += $NF } END { print n + 0 }' "$log")
echo "tests: $((ran + fuzzed)) passed, 0 failed"
