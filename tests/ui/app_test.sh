#!/usr/bin/env bash
# Starts the built orvane (offscreen) and checks that starting it opens and reads nothing: with
# ORVANE_EMULATOR set, the cartridge folder is not even created until a command runs.
set -uo pipefail
orvane="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

for emulated in yes no; do
  if [ "$emulated" = yes ]; then
    ORVANE_EMULATOR="$work/cartridge" QT_QPA_PLATFORM=offscreen timeout 2 "$orvane" 2>"$work/stderr"
  else
    env -u ORVANE_EMULATOR QT_QPA_PLATFORM=offscreen timeout 2 "$orvane" 2>"$work/stderr"
  fi
  status=$?
  # Still running when stopped: the window came up and waited for the user.
  if [ "$status" -ne 124 ]; then
    echo "FAIL: orvane (emulated: $emulated) ended by itself with status $status"
    cat "$work/stderr"
    failures=$((failures + 1))
  fi
done
if [ -e "$work/cartridge" ]; then
  echo "FAIL: the cartridge folder was created before any command"
  failures=$((failures + 1))
fi
exit "$failures"
