#!/usr/bin/env bash
# orvane-cli writes its "Time: " lines in the user's time format (LC_TIME, through LC_ALL and
# LANG as usual): en_US.UTF-8's 12-hour one, the C locale's 24-hour one.
# Usage: locale_time_test.sh LOCPATH CLI
set -uo pipefail
locpath="$1"
cli="$2"
if [ -z "$locpath" ]; then
  echo "FAIL: no en_US.UTF-8 locale was made at configure time (install locales)"
  exit 1
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# The virtual clock starts at 2026-01-01 00:00:00 UTC and a 2-block read takes no time on it.
check() {
  local want="$1"
  shift
  local out
  out="$(env -u LC_ALL -u LC_TIME -u LANG LOCPATH="$locpath" TZ=UTC0 "$@" \
    "$cli" --emulate "$work/cart" --virtual-clock read --size 4096 -o "$work/dump.bin" 2>&1)"
  local times
  times="$(printf '%s\n' "$out" | grep '^Time: ' | sort -u)"
  if [ "$times" != "Time: $want" ]; then
    echo "FAIL: with $*, expected every time line as 'Time: $want':"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  fi
}
check "12:00:00 AM" LC_TIME=en_US.UTF-8
check "12:00:00 AM" LANG=en_US.UTF-8
check "12:00:00 AM" LC_ALL=en_US.UTF-8 LC_TIME=C
check "00:00:00" LANG=en_US.UTF-8 LC_TIME=C
check "00:00:00" LC_TIME=C.UTF-8
check "00:00:00"
[ "$failures" -eq 0 ] && echo "PASS" || exit 1
