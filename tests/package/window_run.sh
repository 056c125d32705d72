#!/usr/bin/env bash
# Starts the window offscreen on an emulated cartridge, waits until it has shown its window and
# handles SIGNAL, then closes it with SIGNAL: it must exit with status 0, as after a close by
# its close button, not be killed by the signal. The window starts with SIGNAL at its default
# disposition, whatever this shell or its caller did with it. With IGNORED, it starts with that
# signal ignored, as under nohup, and must leave it ignored.
# Usage: window_run.sh ORVANE CARTRIDGE_DIR [SIGNAL [IGNORED]]   (signal names: TERM, INT, HUP)
set -uo pipefail
orvane="$1"
cartridge="$2"
signal="${3:-TERM}"
ignored="${4:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
log="$work/log"
# Qt makes a runtime folder when none is set; this one goes with the test.
mkdir -m 700 "$work/runtime"

start=(env "--default-signal=$signal")
[ -n "$ignored" ] && start+=("--ignore-signal=$ignored")
ORVANE_EMULATOR="$cartridge" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  "${start[@]}" "$orvane" >"$log" 2>&1 &
pid=$!

# SigCgt is the mask of the signals the process catches, SigIgn of those it ignores; signal N
# is bit N-1. The handlers are in place once the window is up. The wait ends early when the
# process dies.
has_bit() { # FIELD SIGNAL
  local mask
  mask="$(sed -n "s/^$1:[[:space:]]*//p" "/proc/$pid/status" 2>/dev/null)"
  [ -n "$mask" ] && (((0x$mask >> ($(kill -l "$2") - 1)) & 1))
}
give_up() {
  echo "FAIL: $*"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  echo "its status: $?; its output:"
  cat "$log"
  exit 1
}
for _ in $(seq 600); do
  has_bit SigCgt "$signal" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
has_bit SigCgt "$signal" || give_up "$orvane did not come up with a SIG$signal handler"
if [ -n "$ignored" ]; then
  has_bit SigCgt "$ignored" && give_up "$orvane catches SIG$ignored, which it was started with ignored"
  has_bit SigIgn "$ignored" || give_up "$orvane no longer ignores SIG$ignored"
fi

kill "-$signal" "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: $orvane exited with status $status after SIG$signal, expected 0; its output:"
  cat "$log"
  exit 1
fi
echo "$orvane came up${ignored:+, left SIG$ignored ignored,} and closed cleanly on SIG$signal"
