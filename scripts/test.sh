#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: the warnings-as-errors
# build with all tests, the sanitizer build (ASan + UBSan) with all tests, and short
# fuzz runs of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${SNAPWICK_FUZZ_SECONDS:-15}
export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# Paths relative to the checkout, so a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
# Leak reports are left to the fuzz runs: Qt and GLib keep process-lifetime
# allocations that the tests and the fixture writers run at build time would report.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

step "build with warnings as errors"
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNAPWICK_WERROR=ON
cmake --build build/ci -j "$jobs"

step "tests"
ctest --test-dir build/ci --output-on-failure -j "$jobs" --timeout 600

step "sanitizer build (ASan + UBSan) of the readers and the fiber scheduler"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSNAPWICK_WERROR=ON -DSNAPWICK_SANITIZE=ON -DSNAPWICK_BENCH=OFF
cmake --build build/asan --target sanitized_tests -j "$jobs"

step "tests under the sanitizers"
ctest --test-dir build/asan -L sanitize --output-on-failure -j "$jobs" --timeout 900

step "fuzz targets (clang, libFuzzer)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DSNAPWICK_FUZZ=ON -DSNAPWICK_TESTS=OFF -DSNAPWICK_BENCH=OFF -DSNAPWICK_WERROR=ON
cmake --build build/fuzz --target fuzzers -j "$jobs"
fuzzed=0
while IFS='|' read -r name binary corpus max_len; do
  [ -n "$name" ] || continue
  work=$(mktemp -d)
  seeds=()
  [ -d "$corpus" ] && seeds=("$corpus")
  echo "fuzzing $name for ${fuzz_seconds}s (inputs up to $max_len bytes)"
  ASAN_OPTIONS=detect_leaks=1 "$binary" "$work" "${seeds[@]}" -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
    -timeout=10 -max_len="$max_len" -print_final_stats=1 >"build/fuzz/$name.log" 2>&1 ||
    { tail -50 "build/fuzz/$name.log"; exit 1; }
  grep -h "stat::number_of_executed_units\|stat::average_exec_per_sec" "build/fuzz/$name.log" | tr '\n' ' ' && echo
  rm -rf "$work"
  fuzzed=$((fuzzed + 1))
done < build/fuzz/fuzzers.txt
echo "fuzzed $fuzzed targets"

step "all tests passed"
