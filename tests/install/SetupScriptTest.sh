#!/usr/bin/env bash
# scripts/setup.sh run by a user other than root: with packages missing and no
# sudo, or a sudo that refuses, it names the packages and the command that
# installs them and fails; with a sudo that works it installs them; with
# nothing missing it does nothing. dpkg-query, sudo and apt-get are stand-ins
# on a PATH of their own; the script runs as "nobody" where the test runs as root.
set -euo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
failures=0

# A PATH holding what setup.sh needs of the system, and the stand-ins of a case:
# every package is installed but those named in `missing` (a pattern of case).
make_path() {
  local bin=$1 sudo=$2 missing=$3
  mkdir -p "$bin"
  for tool in bash grep id; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
  printf '#!/bin/sh\ncase "$3" in %s) exit 1 ;; *) printf "install ok installed" ;; esac\n' "$missing" \
    >"$bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt.log"\n' "$bin" >"$bin/apt-get"
  case $sudo in
  works) printf '#!/bin/sh\nexec "$@"\n' >"$bin/sudo" ;;
  refuses) printf '#!/bin/sh\necho "nobody is not in the sudoers file." >&2\nexit 1\n' >"$bin/sudo" ;;
  esac
  chmod 755 "$bin"/*
  touch "$bin/apt.log" && chmod 666 "$bin/apt.log"
}

run_as_user() {
  local bin=$1
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$bin" "$bin/bash" "$setup"
  else
    env -i PATH="$bin" "$bin/bash" "$setup"
  fi
}

cases=0
# name | sudo (none, refuses, works) | packages missing | exit status | standard error | apt-get calls
check() {
  local name=$1 sudo=$2 missing=$3 status=$4 err=$5 apt=$6 got=0
  cases=$((cases + 1))
  local bin="$work/$cases"
  make_path "$bin" "$sudo" "$missing"
  run_as_user "$bin" 2>"$bin/err" >"$bin/out" || got=$?
  local problem=""
  [ "$got" -eq "$status" ] || problem+=" exit $got, expected $status;"
  [ "$(cat "$bin/err")" = "$err" ] || problem+=" standard error differs;"
  [ "$(cat "$bin/apt.log")" = "$apt" ] || problem+=" apt-get calls: $(cat "$bin/apt.log");"
  if [ -n "$problem" ]; then
    echo "FAIL: $name:$problem"
    sed 's/^/  stderr: /' "$bin/err"
    failures=$((failures + 1))
  else
    echo "PASS: $name"
  fi
}

told="setup.sh: these packages are missing: sox flac
Install them as root (sudo, or su -c), then run this again:
  apt-get update && apt-get install -y --no-install-recommends sox flac"
check "nothing missing" none '""' 0 "" ""
check "missing, no sudo" none 'flac|sox' 1 "$told" ""
check "missing, sudo refuses" refuses 'flac|sox' 1 "nobody is not in the sudoers file.
$told" ""
check "missing, sudo works" works 'flac|sox' 0 "" "apt-get update
apt-get install -y --no-install-recommends sox flac"
[ "$failures" -eq 0 ]
