#!/usr/bin/env bash
# Builds the program and runs it on the example configuration in examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/example -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVIN_TESTS=OFF -DQUORVIN_BENCH=OFF
cmake --build build/example --target quorvin -j "$(nproc)"
cd examples
../build/example/quorvin
