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

# The virtual clock starts at the real time, so the lines are told apart by their form: the
# 12-hour one ends in AM or PM, the 24-hour one in the seconds.
twelve='[01][0-9]:[0-5][0-9]:[0-5][0-9] [AP]M'
twentyfour='[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'
check() {
  local want="$1"
  shift
  local out
  out="$(env -u LC_ALL -u LC_TIME -u LANG LOCPATH="$locpath" TZ=UTC0 "$@" \
    "$cli" --emulate "$work/cart" --virtual-clock read --size 4096 -o "$work/dump.bin" 2>&1)"
  local times others
  times="$(printf '%s\n' "$out" | grep -c '^Time: ')"
  others="$(printf '%s\n' "$out" | grep '^Time: ' | grep -Evc "^Time: $want\$")"
  if [ "$times" -ne 2 ] || [ "$others" -ne 0 ]; then
    echo "FAIL: with $*, expected two time lines of the form 'Time: $want':"
    printf '%s\n' "$out"
    failures=$((failures + 1))
  fi
}
check "$twelve" LC_TIME=en_US.UTF-8
check "$twelve" LANG=en_US.UTF-8
check "$twelve" LC_ALL=en_US.UTF-8 LC_TIME=C
check "$twentyfour" LANG=en_US.UTF-8 LC_TIME=C
check "$twentyfour" LC_TIME=C.UTF-8
check "$twentyfour"
[ "$failures" -eq 0 ] && echo "PASS" || exit 1
