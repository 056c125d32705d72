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

# contains TEXT PART WHAT / lacks TEXT PART WHAT
contains() {
  case "$1" in *"$2"*) ;; *) echo "FAIL: $3: no '$2' in:"; echo "$1"; failures=$((failures + 1)) ;; esac
}
lacks() {
  case "$1" in *"$2"*) echo "FAIL: $3: '$2' in:"; echo "$1"; failures=$((failures + 1)) ;; esac
}
# json_summary: "command=result ..." of the JSON objects in $out, one a line; fails on any
# line that is not one.
json_summary() {
  printf '%s\n' "$out" | python3 -c '
import json, sys
print(" ".join(o["command"] + "=" + o["result"] for o in map(json.loads, sys.stdin.read().splitlines())))'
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

# Verify of what was written passes; an unplugged programmer midway is an error, no verdict.
expect 0 "${emu[@]}" verify "$work/image.bin"
contains "$out" "Verified 8388608 bytes: the ROM matches the file." "verify after write"
expect 1 "${emu[@]}" --fault unplug@3 verify "$work/image.bin"
contains "$out" "Error: " "verify with the programmer unplugged"
lacks "$out" "Verified" "verify with the programmer unplugged"
lacks "$out" "Verify failed" "verify with the programmer unplugged"

# SRAM write of 3000 bytes: two whole blocks.
head -c 3000 /dev/urandom >"$work/save.ram"
expect 0 "${emu[@]}" write --sram "$work/save.ram"
case "$out" in *"Write size 4096 is done."*) ;; *) echo "FAIL: SRAM write log: $out"; failures=$((failures + 1)) ;; esac
expect 0 "${emu[@]}" read --sram --size 3000 -o "$work/save-back.ram"
cmp -s -n 3000 "$work/save.ram" "$work/save-back.ram" || { echo "FAIL: SRAM read back differs"; failures=$((failures + 1)); }
expect 0 "${emu[@]}" verify --sram "$work/save.ram"
contains "$out" "Verified 3000 bytes: the SRAM matches the file." "SRAM verify of 3000 bytes"

# Sizes: 4097 is three blocks; hexadecimal; a text the conversion rejects.
expect 0 "${emu[@]}" read --size 4097 -o "$work/odd.bin"
[ "$(stat -c %s "$work/odd.bin")" -eq 6144 ] || { echo "FAIL: --size 4097 did not give 6144 bytes"; failures=$((failures + 1)); }
expect 0 "${emu[@]}" read --size '$2000' -o "$work/hex.bin"
[ "$(stat -c %s "$work/hex.bin")" -eq 8192 ] || { echo "FAIL: --size \$2000 did not give 8192 bytes"; failures=$((failures + 1)); }
expect 1 "${emu[@]}" read --size abc -o "$work/never.bin"
same "$err" "'abc' is not a valid integer value" "conversion error on stderr"
[ ! -e "$work/never.bin" ] || { echo "FAIL: a rejected size created the file"; failures=$((failures + 1)); }

# The default file name is the proposed one, in the current folder. (On the demo cartridge: the
# random image written above may hold any title, a NUL that ends the name included.)
(cd "$work" && "${cli[@]}" --emulate "$work/demo" --virtual-clock read >/dev/null 2>&1)
[ -f "$work/ORVANE DEMO CART.vb" ] || { echo "FAIL: no proposed .vb file in the current folder"; failures=$((failures + 1)); }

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

# A read's checksums follow its log lines: those sha256sum and zlib give for the file. Without
# a terminal, stderr stays empty: no progress line, no closing note.
expect 0 "${emu[@]}" read --size 65536 -o "$work/sums.bin"
sha="$(sha256sum "$work/sums.bin" | cut -d' ' -f1)"
crc="$(python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$work/sums.bin")"
same "$(printf '%s\n' "$out" | tail -n 4)" "$(printf 'Time: %s\n\nCRC32: %s\nSHA-256: %s' \
  "$(printf '%s\n' "$out" | sed -n 6p | cut -c7-)" "$crc" "$sha")" "read's checksums after its log"
same "$err" "" "stderr of a read without a terminal"

# On a terminal, stderr carries the progress line (count, total, percent, speed, time left) and
# the closing note (duration, average speed); stdout still carries the log lines only. (Not
# through a runner such as Wine, whose terminal is its own.)
if [ "$#" -eq 1 ]; then
  script -qec "'$cli' --emulate '$cart' --virtual-clock verify '$work/image.bin' >'$work/tty.out'" \
    /dev/null >"$work/tty.err" </dev/null
  tty_err="$(tr '\r' '\n' <"$work/tty.err")"
  contains "$tty_err" " of 8388608 bytes  0%  -- KiB/s  --:-- left" "progress line on a terminal"
  contains "$tty_err" "orvane-cli: verify: 8388608 bytes in " "closing note on a terminal"
  contains "$tty_err" " KiB/s" "closing note on a terminal"
  same "$(head -n 3 "$work/tty.out")" \
    "$(printf 'Verify file: %s\nVerifying...\nVerified 8388608 bytes: the ROM matches the file.' "$work/image.bin")" \
    "stdout of a verify with stderr on a terminal"
fi

# write --verify: 0 on a fresh cartridge; 1, with the first differing address, when another
# image goes over it without erasing (flash only clears bits).
fresh=("${cli[@]}" --emulate "$work/fresh" --virtual-clock)
expect 0 "${fresh[@]}" write --verify "$work/image.bin"
contains "$out" "Write size 8388608 is done." "write --verify on a fresh cartridge"
contains "$out" "Verified 8388608 bytes: the ROM matches the file." "write --verify on a fresh cartridge"
# From a pipe the file's bytes come once: the verify compares with the bytes written.
if [ "${#cli[@]}" -eq 1 ]; then
  # A second reader of the FIFO would find it empty; once the command is over, a reader that
  # does not wait lets the writer go.
  mkfifo "$work/pipe"
  { cat "$work/image.bin" >"$work/pipe"; : >"$work/pipe"; } &
  expect 0 "${cli[@]}" --emulate "$work/piped" --virtual-clock write --verify "$work/pipe"
  dd if="$work/pipe" of=/dev/null iflag=nonblock status=none 2>/dev/null
  wait
  contains "$out" "Verify file: $work/pipe" "write --verify from a FIFO"
  contains "$out" "Verified 8388608 bytes: the ROM matches the file." "write --verify from a FIFO"
  expect 0 "${cli[@]}" --emulate "$work/piped" --virtual-clock write --sram --verify /dev/stdin \
    < <(cat "$work/save.ram")
  contains "$out" "Verified 3000 bytes: the SRAM matches the file." "write --sram --verify from stdin"
fi
head -c 8388608 /dev/urandom >"$work/other.bin"
expected="$(python3 - "$work/fresh/rom.bin" "$work/other.bin" <<'PY'
import sys
rom = open(sys.argv[1], "rb").read()
new = open(sys.argv[2], "rb").read()
differ = [i for i, (r, n) in enumerate(zip(rom, new)) if r & n != n]
print("Verify failed: %d of %d bytes differ, the first at 0x%06X." % (len(differ), len(new), differ[0]))
PY
)"
expect 1 "${fresh[@]}" write --no-auto-erase --verify "$work/other.bin"
contains "$out" "Write size 8388608 is done." "write --no-auto-erase --verify over another image"
contains "$out" "$expected" "write --no-auto-erase --verify over another image"

# --json: only JSON on stdout, one object per command, carrying what the exit status says.
expect 1 "${fresh[@]}" --json write --no-auto-erase --verify "$work/other.bin"
same "$(json_summary)" "write=done verify=mismatch" "JSON of write --verify that differs"
expect 0 "${emu[@]}" --json read --size 65536 -o "$work/sums.bin"
same "$(json_summary)" "read=done" "JSON of a read"
same "$(printf '%s\n' "$out" | python3 -c '
import json, sys
o = json.load(sys.stdin)
print(o["memory"], o["bytes"], o["sha256"], o["crc32"], o["error"], o["log"][-3], type(o["seconds"]).__name__)')" \
  "rom 65536 $sha $crc None Read size 65536 is done. float" "JSON fields of a read"
expect 1 "${cli[@]}" --json detect
same "$(json_summary)" "detect=not-found" "JSON of detect with no programmer"
same "$(printf '%s\n' "$out" | python3 -c 'import json, sys; print(json.load(sys.stdin)["error"])')" \
  "the programmer was not found" "JSON error of detect with no programmer"
expect 1 "${emu[@]}" --json read --size 'a"b' -o "$work/never.bin"
same "$(printf '%s\n' "$out" | python3 -c 'import json, sys; o = json.load(sys.stdin); print(o["result"], o["error"])')" \
  "failed 'a\"b' is not a valid integer value" "JSON of a rejected size"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all CLI checks passed"
