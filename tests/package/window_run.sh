#!/usr/bin/env bash
# Starts the window offscreen on an emulated cartridge, waits until it has shown its window and
# handles SIGTERM, then closes it with SIGTERM: it must exit with status 0, as after a close
# by its close button, not be killed by the signal.
# Usage: window_run.sh ORVANE CARTRIDGE_DIR
set -uo pipefail
orvane="$1"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

ORVANE_EMULATOR="$2" QT_QPA_PLATFORM=offscreen "$orvane" >"$log" 2>&1 &
pid=$!

# SigCgt is the mask of the signals the process catches; SIGTERM (15) is bit 14. It is set
# once the window is up. The wait ends early when the process dies.
catches_term() {
  local mask
  mask="$(sed -n 's/^SigCgt:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null)"
  [ -n "$mask" ] && (((0x$mask >> 14) & 1))
}
for _ in $(seq 600); do
  catches_term && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if ! catches_term; then
  echo "FAIL: $orvane did not come up with a SIGTERM handler"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  echo "its status: $?; its output:"
  cat "$log"
  exit 1
fi

kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: $orvane exited with status $status after SIGTERM, expected 0; its output:"
  cat "$log"
  exit 1
fi
echo "$orvane came up and closed cleanly on SIGTERM"
