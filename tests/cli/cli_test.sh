#!/usr/bin/env bash
# Runs the built orvane-cli as users and scripts do, and checks its output and exit statuses.
set -uo pipefail
cli="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS COMMAND... : runs it, keeps stdout in $out and stderr in $err.
expect() {
  local want="$1"
  shift
  out="$("$@" 2>"$work/stderr")"
  local got=$?
  err="$(cat "$work/stderr")"
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: '$*' exited $got, expected $want"
    echo "$out"
    echo "$err"
    failures=$((failures + 1))
  fi
}
# same TEXT1 TEXT2 WHAT
same() {
  if [ "$1" != "$2" ]; then
    echo "FAIL: $3"
    echo "--- got:"
    echo "$1"
    echo "--- expected:"
    echo "$2"
    failures=$((failures + 1))
  fi
}

cart="$work/cart"
emu=("$cli" --emulate "$cart" --virtual-clock)

expect 0 "${emu[@]}" detect
same "$out" "$(printf 'Orvane is present!\nROM name: ORVANE DEMO CART\n')" "detect on the demo cartridge"
[ -f "$cart/rom.bin" ] && [ "$(stat -c %s "$cart/rom.bin")" -eq 8388608 ] || {
  echo "FAIL: the cartridge folder was not created with an 8 MiB rom.bin"; failures=$((failures + 1)); }

expect 1 "${emu[@]}" --fault echo-corrupt detect
same "$out" "Orvane is not found!" "detect with a corrupted echo"

expect 1 "$cli" detect
same "$out" "Orvane is not found!" "detect with no programmer"

expect 2 "$cli" --bogus detect
expect 2 "$cli"
expect 2 "${emu[@]}" --fault melt@3 detect
expect 0 "$cli" --help
case "$out" in *detect*) ;; *) echo "FAIL: --help does not list detect"; failures=$((failures + 1)) ;; esac

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all CLI checks passed"
