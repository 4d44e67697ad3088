#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test: the warnings-as-errors
# build of the program, its tools and benchmarks; the ASan + UBSan build with all
# tests; the TSan build with the tests whose code runs threads; and short fuzz
# runs of every fuzz target. Each build builds only what its step runs, and no
# test is built twice but for the TSan pass. At the end it prints the time of
# each step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${SNAPWICK_FUZZ_SECONDS:-15}
export QT_QPA_PLATFORM=offscreen
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# Paths relative to the checkout, so a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
# The precompiled headers are rebuilt whenever what they hold changes.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

timings=()
step_name=""
step_start=0
end_step() {
  [ -n "$step_name" ] || return 0
  local seconds=$((SECONDS - step_start))
  timings+=("$(printf '%3d:%02d  %s' $((seconds / 60)) $((seconds % 60)) "$step_name")")
  step_name=""
}
step() {
  end_step
  step_name=$1
  step_start=$SECONDS
  printf '\n=== %s (%s)\n' "$1" "$(date +%T)"
}
print_timings() {
  end_step
  printf '\n=== time per step (min:s)\n'
  printf '%s\n' "${timings[@]}"
  printf '%3d:%02d  in all\n' $((SECONDS / 60)) $((SECONDS % 60))
}
trap print_timings EXIT

# ctest lists skipped tests without their output: print what they said, and the
# cases skipped inside test programs that ran.
tell_skips() {
  grep -h '^SKIP' "$1/Testing/Temporary/LastTest.log" 2>/dev/null | sort -u | sed 's/^/  /' || true
}

# Each test has its own timeout, but a process the kernel cannot end (one waiting
# on a file system driver that never answers) would keep ctest waiting past it.
# A pass that runs too long ends as a failure that shows what was still running,
# rather than as a run that never ends.
bounded() {
  local seconds=$1 status=0
  shift
  timeout --kill-after=30 "$seconds" "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "=== '$*' ran past ${seconds}s; processes waiting in the kernel:" >&2
    ps -eo pid,ppid,stat,wchan:32,etimes,args | awk 'NR == 1 || $3 ~ /D/' | cut -c1-300 >&2 || true
    end_leftovers
  fi
  return "$status"
}

# Processes of the build folders a test left behind (a file system driver, a
# server), and the mounts of such drivers: told, then ended, so that they hold
# nothing up after the run.
end_leftovers() {
  local here pids mount
  here=$(pwd -P)
  pids=$(pgrep -f "^$here/build/" || true)
  if [ -n "$pids" ]; then
    echo "=== processes a test left behind:" >&2
    ps -o pid,ppid,stat,wchan:32,etimes,args -p "$(echo $pids | tr ' ' ',')" | cut -c1-300 >&2 || true
    kill -KILL $pids 2>/dev/null || true
  fi
  while read -r _ mount type _; do
    case $type in fuse.slowfs|fuse.fsync_fault_fs) umount -l "$mount" 2>/dev/null || true ;; esac
  done < /proc/self/mounts
}

# The program as users build it, its tools and benchmarks; the tests run in the
# sanitizer builds below.
step "build with warnings as errors"
cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNAPWICK_WERROR=ON -DSNAPWICK_TESTS=OFF
cmake --build build/ci -j "$jobs"

# A sanitizer build of the tests that its sanitizer runs (label "sanitize"), and the run.
sanitizer_pass() {
  local title=$1 folder=$2 sanitizer=$3 limit=$4
  step "$title build"
  cmake -S . -B "build/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSNAPWICK_WERROR=ON \
    -DSNAPWICK_SANITIZE="$sanitizer" -DSNAPWICK_BENCH=OFF
  cmake --build "build/$folder" --target sanitized_tests -j "$jobs"
  step "tests under $title"
  bounded "$limit" ctest --test-dir "build/$folder" -L sanitize --output-on-failure -j "$jobs"
  tell_skips "build/$folder"
  end_leftovers
}
# Every test, and the checks of the installed layout and of what the exporter links.
sanitizer_pass "ASan + UBSan" asan address 1800
sanitizer_pass "TSan" tsan thread 1200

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
if [ "$fuzzed" -eq 0 ]; then
  echo "no fuzz target found in build/fuzz/fuzzers.txt: nothing was fuzzed" >&2
  exit 1
fi
echo "fuzzed $fuzzed targets"

step "all tests passed"
