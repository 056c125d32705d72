#!/usr/bin/env bash
# Runs a Windows program under Wine the way Linux test runners expect: stdout and stderr with
# plain LF line ends (Wine's console writes CRLF), and the program's exit status (8-bit, as on
# Linux). Uses $WINEPREFIX, by default a prefix under build/, created on first use.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer dialogs when the prefix is made.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# A prefix is ready once wineboot has made it and this mark is written. (Not system.reg: a
# persistent wineserver writes the registry to disk only some time later.)
ready="$WINEPREFIX/.orvane-prefix-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Parallel tests may all arrive here first: one makes the prefix, the others wait for it.
  # wineboot does not inherit the lock's descriptor: the services it starts outlive it, and
  # would hold the lock for as long as they run. (Its name is not $WINEPREFIX.lock, which the
  # services of a prefix made before may still hold.)
  (
    flock 9
    [ -f "$ready" ] || { wineboot -i 9>&- && touch "$ready"; }
  ) 9>"$WINEPREFIX.making.lock" >/dev/null 2>&1 </dev/null
fi

# Through files, not pipes: the services Wine starts on first use inherit the program's output
# handles and outlive it, and a pipe would stay open, and its reader waiting, until they end.
output="$(mktemp)"
errors="$(mktemp)"
trap 'rm -f "$output" "$errors"' EXIT
wine "$@" >"$output" 2>"$errors"
status=$?
tr -d '\r' <"$output"
tr -d '\r' <"$errors" >&2
exit "$status"
