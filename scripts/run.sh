#!/usr/bin/env bash
# Installs what is needed, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNAPWICK_TESTS=OFF -DSNAPWICK_BENCH=OFF
cmake --build build/release --target Snapwick
exec build/release/Snapwick "$@"
