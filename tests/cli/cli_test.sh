#!/usr/bin/env bash
# Runs the built orvane-cli as users and scripts do, and checks its output and exit statuses.
set -uo pipefail
# cli_test.sh [RUNNER...] CLI: a runner (Wine, for the Windows build) is put before each command.
cli=("$@")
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
emu=("${cli[@]}" --emulate "$cart" --virtual-clock)

expect 0 "${emu[@]}" detect
same "$out" "$(printf 'Orvane is present!\nROM name: ORVANE DEMO CART\n')" "detect on the demo cartridge"
[ -f "$cart/rom.bin" ] && [ "$(stat -c %s "$cart/rom.bin")" -eq 8388608 ] || {
  echo "FAIL: the cartridge folder was not created with an 8 MiB rom.bin"; failures=$((failures + 1)); }

expect 1 "${emu[@]}" --fault echo-corrupt detect
same "$out" "Orvane is not found!" "detect with a corrupted echo"

expect 1 "${cli[@]}" detect
same "$out" "Orvane is not found!" "detect with no programmer"

expect 2 "${cli[@]}" --bogus detect
expect 2 "${cli[@]}"
expect 2 "${emu[@]}" --fault melt@3 detect
expect 0 "${cli[@]}" --help
case "$out" in *detect*) ;; *) echo "FAIL: --help does not list detect"; failures=$((failures + 1)) ;; esac

# The log's closing empty line is there: the output ends in two newlines.
"${emu[@]}" detect | tail -c 2 | od -An -c | grep -q '\\n  *\\n' || {
  echo "FAIL: detect does not end its log with an empty line"; failures=$((failures + 1)); }

# A ROM image written with Auto Erase reads back identical.
head -c 8388608 /dev/urandom >"$work/image.bin"
expect 0 "${emu[@]}" write "$work/image.bin"
case "$out" in *"Write size 8388608 is done."*) ;; *) echo "FAIL: ROM write log: $out"; failures=$((failures + 1)) ;; esac
expect 0 "${emu[@]}" read --size 8388608 -o "$work/back.bin"
cmp -s "$work/image.bin" "$work/back.bin" || { echo "FAIL: ROM read back differs"; failures=$((failures + 1)); }

# SRAM write of 3000 bytes: two whole blocks.
head -c 3000 /dev/urandom >"$work/save.ram"
expect 0 "${emu[@]}" write --sram "$work/save.ram"
case "$out" in *"Write size 4096 is done."*) ;; *) echo "FAIL: SRAM write log: $out"; failures=$((failures + 1)) ;; esac
expect 0 "${emu[@]}" read --sram --size 3000 -o "$work/save-back.ram"
cmp -s -n 3000 "$work/save.ram" "$work/save-back.ram" || { echo "FAIL: SRAM read back differs"; failures=$((failures + 1)); }

# Sizes: 4097 is three blocks; hexadecimal; a text the conversion rejects.
expect 0 "${emu[@]}" read --size 4097 -o "$work/odd.bin"
[ "$(stat -c %s "$work/odd.bin")" -eq 6144 ] || { echo "FAIL: --size 4097 did not give 6144 bytes"; failures=$((failures + 1)); }
expect 0 "${emu[@]}" read --size '$2000' -o "$work/hex.bin"
[ "$(stat -c %s "$work/hex.bin")" -eq 8192 ] || { echo "FAIL: --size \$2000 did not give 8192 bytes"; failures=$((failures + 1)); }
expect 1 "${emu[@]}" read --size abc -o "$work/never.bin"
same "$err" "'abc' is not a valid integer value" "conversion error on stderr"
[ ! -e "$work/never.bin" ] || { echo "FAIL: a rejected size created the file"; failures=$((failures + 1)); }

# The default file name is the proposed one, in the current folder.
(cd "$work" && "${emu[@]}" read >/dev/null 2>&1)
ls "$work"/*.vb >/dev/null 2>&1 || { echo "FAIL: no proposed .vb file in the current folder"; failures=$((failures + 1)); }

# A write of a missing file leaves the ROM byte for byte as it was.
cp "$cart/rom.bin" "$work/rom-before.bin"
expect 1 "${emu[@]}" write "$work/no-such-file.bin"
case "$out" in *"Error: cannot read the file"*) ;; *) echo "FAIL: missing file log: $out"; failures=$((failures + 1)) ;; esac
case "$out" in *"Erasing"*) echo "FAIL: erased for a file that cannot be read"; failures=$((failures + 1)) ;; esac
cmp -s "$cart/rom.bin" "$work/rom-before.bin" || { echo "FAIL: rom.bin changed"; failures=$((failures + 1)); }

# The device unplugged during a dump.
expect 1 "${emu[@]}" --fault unplug@2 read -o "$work/cut.bin"
case "$out" in *"Error: "*) ;; *) echo "FAIL: no Error line after unplug: $out"; failures=$((failures + 1)) ;; esac
case "$out" in *"Read size"*) echo "FAIL: a success line after unplug"; failures=$((failures + 1)) ;; esac

# Erase of the SRAM, then Ctrl-C during a ROM erase on the real clock: status 130.
expect 0 "${emu[@]}" erase --sram
# In its own process group, so that Ctrl-C reaches a program under a runner as well.
setsid "${cli[@]}" --emulate "$cart" erase >"$work/erase.out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q "Erasing\.\.\." "$work/erase.out" && break
  sleep 0.1
done
sleep 0.5
kill -INT -- -"$pid"
wait "$pid"
status=$?
[ "$status" -eq 130 ] || { echo "FAIL: Ctrl-C gave status $status, expected 130"; failures=$((failures + 1)); }
grep -q "Erasing is done." "$work/erase.out" || { echo "FAIL: cancelled erase log: $(cat "$work/erase.out")"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all CLI checks passed"
