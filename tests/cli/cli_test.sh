#!/usr/bin/env bash
# Runs the built orvane-cli as users and scripts do, and checks its output and exit statuses.
set -uo pipefail
# cli_test.sh [RUNNER...] CLI: a runner (Wine, for the Windows build) is put before each command.
cli=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
# The backups go here, never to the user's folder (on Windows: the Wine prefix's LOCALAPPDATA).
export XDG_DATA_HOME="$work/data"

# expect, same, contains, lacks, await_line: the checks, counting failures in $failures.
. "$(dirname "$0")/../support/expect.sh"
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

# With no programmer, the Windows build also says which driver setups it looked for: in the log,
# and after the failure's words on stderr and in the JSON.
no_programmer="Orvane is not found!"
not_found="the programmer was not found"
case "${cli[-1]}" in *.exe)
  tried="No Orvane programmer (USB 03EB:0004) is present: looked for the vendor driver's pipes \
and for the WinUSB driver."
  no_programmer+=$'\n'"$tried"
  not_found+=": $tried" ;;
esac
expect 1 "${cli[@]}" detect
same "$out" "$no_programmer" "detect with no programmer"

# Usage errors (status 2) name what was not understood, and never reach a programmer: an
# empty path is a script's unset variable, not the real programmer or the proposed name.
# usage_error STDERR_PART ARG... : the run exits 2, prints no log, and says STDERR_PART.
usage_error() {
  local part="$1"
  shift
  expect 2 "${cli[@]}" "$@"
  same "$out" "" "stdout of a usage error: $*"
  contains "$err" "orvane-cli: $part" "usage error: $*"
}
usage_error "unknown option '--bogus'" --bogus detect
usage_error "a subcommand is required: one of detect, read, write, verify, erase, backups, restore, link-test"
usage_error "unknown subcommand 'frob': one of detect, read, write, verify, erase, backups, restore, link-test" frob
usage_error "unknown option '--bogus'" --emulate "$cart" read --bogus
usage_error "unexpected argument 'extra'" --emulate "$cart" detect extra
usage_error "--fault: unknown fault 'melt@3'" --emulate "$cart" --fault melt@3 detect
usage_error "--emulate: an empty path" --emulate "" detect
usage_error "--emulate: an empty path" --emulate "" --virtual-clock --fault flip@1 erase
usage_error "--virtual-clock requires --emulate" --virtual-clock erase
usage_error "--fault requires --emulate" --fault erase-stuck erase
usage_error "--output: an empty path" --emulate "$cart" read -o ""
usage_error "FILE: an empty path" --emulate "$cart" write ""
usage_error "FILE: an empty path" --emulate "$cart" verify --sram ""
for depth in 0 9 "" x 4x -1 " 4" 004; do
  usage_error "--queue: '$depth' is not a number from 1 to 8" --emulate "$cart" read --queue "$depth"
done
usage_error "--queue: '9' is not a number from 1 to 8" --emulate "$cart" verify --queue 9 x.bin
usage_error "unknown option '--queue'" --emulate "$cart" write --queue 4 x.bin

# --version: the project's version, as CMake has it.
expect 0 "${cli[@]}" --version
version="$(sed -n 's/^project(orvane VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")"
[ -n "$version" ] || { echo "FAIL: no project version in CMakeLists.txt"; failures=$((failures + 1)); }
same "$out" "orvane-cli $version" "--version"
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
same "$err" "orvane-cli: read: 'abc' is not a valid integer value" "conversion error on stderr"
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

expect 0 "${emu[@]}" erase --sram
# The SRAM was backed up first, into the system's folder for it, and restores by its name.
backup_line="$(grep '^SRAM backup: ' <<<"$out")"
case "${cli[-1]}" in
  *.exe) contains "$backup_line" '\Orvane\backups\' "the SRAM backup's folder on Windows" ;;
  *) contains "$backup_line" "SRAM backup: $work/data/orvane/backups/" "the SRAM backup's folder" ;;
esac
backup_name="${backup_line##*[\\/]}"
expect 0 "${cli[@]}" backups
contains "$out" "$backup_name" "backups lists the SRAM backup"
expect 0 "${emu[@]}" restore --sram "$backup_name"
contains "$out" "Verified 8192 bytes: the SRAM matches the file." "restore of the SRAM backup"
expect 0 "${emu[@]}" erase --sram

# Every failure leaves one line on stderr, terminal or not: "orvane-cli: COMMAND: what".
# failure_line COMMAND_PART STDERR ARG...
failure_line() {
  local want="$1" line="$2"
  shift 2
  expect 1 "$@"
  same "$err" "$line" "stderr of a failure: $want"
}
failure_line "a missing file" "orvane-cli: write: cannot read $work/no-such-file.bin: No such file or directory" \
  "${emu[@]}" write "$work/no-such-file.bin"
failure_line "no programmer" "orvane-cli: erase: $not_found" "${cli[@]}" erase
failure_line "a corrupted echo" "orvane-cli: detect: the programmer did not answer the loopback test" \
  "${emu[@]}" --fault echo-corrupt detect
expect 1 "${emu[@]}" --fault unplug@2 read -o "$work/cut.bin"
same "$(printf '%s\n' "$err" | wc -l)" "1" "one stderr line for an unplugged programmer"
contains "$err" "orvane-cli: read: " "stderr of an unplugged programmer"

# A fault given twice injects both: flip@5 and flip@9 change dump blocks 4 and 8 (the title
# read is the run's first block read).
expect 0 "${cli[@]}" --emulate "$work/flips" --virtual-clock --fault flip@5 --fault flip@9 \
  read --size 32768 -o "$work/flips.bin"
same "$(python3 - "$work/flips.bin" "$work/flips/rom.bin" <<'PY'
import sys
dump, rom = (open(name, "rb").read() for name in sys.argv[1:])
print(sorted({i // 2048 for i in range(len(dump)) if dump[i] != rom[i]}))
PY
)" "[4, 8]" "blocks changed by --fault flip@5 --fault flip@9"

# --vote: a clean voted read is the plain read. A loose contact leaves the dump doubtful
# (status 3), the file whole; the log, the JSON and stderr name the byte and its block.
expect 0 "${emu[@]}" read --vote --size 16384 -o "$work/voted.bin"
contains "$out" "Read twice: every block read the same." "log of a clean voted read"
expect 0 "${emu[@]}" read --size 16384 -o "$work/plain.bin"
cmp -s "$work/voted.bin" "$work/plain.bin" || {
  echo "FAIL: a clean voted read differs from the plain one"; failures=$((failures + 1)); }
loose=("${cli[@]}" --emulate "$work/loose" --virtual-clock --fault loose@0x1234)
expect 3 "${loose[@]}" read --vote --size 8192 -o "$work/loose.bin"
contains "$out" "Unstable: 0x001234-0x001234" "log of a doubtful read"
contains "$out" "Doubtful: 1 byte had no majority of 5 reads." "log of a doubtful read"
contains "$err" "orvane-cli: read: the dump is doubtful: " "stderr of a doubtful read"
[ "$(stat -c %s "$work/loose.bin")" -eq 8192 ] || {
  echo "FAIL: a doubtful dump was not kept whole"; failures=$((failures + 1)); }
expect 3 "${loose[@]}" --json read --vote --size 8192 -o "$work/loose.bin"
same "$(printf '%s\n' "$out" | python3 -c '
import json, sys
o = json.load(sys.stdin)
print(o["result"], o["doubtful"], o["unstable"], o["voted"], o["sha256"] is not None)')" \
  "doubtful True [{'first': '0x001234', 'last': '0x001234'}] [{'first': '0x001000', 'last': '0x0017FF'}] True" \
  "JSON of a doubtful read"
expect 0 "${loose[@]}" --json read --size 8192 -o "$work/loose.bin"
same "$(json_summary)" "read=done" "a plain read does not see a loose contact"
cp "$work/loose/rom.bin" "$work/loose-image.bin"
expect 3 "${loose[@]}" --json verify --vote "$work/loose-image.bin"
same "$(json_summary)" "verify=doubtful" "JSON of a doubtful verify"

# Linux's devices, and a pipe as the system passes it (not through a runner such as Wine).
if [ "$#" -eq 1 ]; then
  failure_line "a full disk" \
    "orvane-cli: read: writing the file failed: No space left on device, after 0 bytes: the dump holds 0 of 8192 bytes" \
    "${emu[@]}" read -o /dev/full

  # Output that cannot be written does not stop the command: a write onto a closed pipe (no
  # SIGPIPE: it is ignored) and a read onto a full disk both run to their end, then say why
  # stdout failed and exit 1.
  full_stdout() { "$@" >/dev/full; }
  closed_stdout() { python3 -c '
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
sys.exit(subprocess.call(sys.argv[1:], stdout=write_end))' "$@"; }
  head -c 20000 /dev/urandom >"$work/pipe.bin"
  expect 1 closed_stdout "${cli[@]}" --emulate "$work/pipe-cart" --virtual-clock write "$work/pipe.bin"
  contains "$err" "orvane-cli: cannot write to stdout: Broken pipe" "write onto a closed pipe"
  python3 - "$work/pipe.bin" "$work/pipe-cart/rom.bin" <<'PY' || { echo "FAIL: the write onto a closed pipe did not complete"; failures=$((failures + 1)); }
import sys
image, rom = (open(name, "rb").read() for name in sys.argv[1:])
sys.exit(rom[:len(image)] != image)
PY
  expect 1 full_stdout "${emu[@]}" read --size 65536 -o "$work/full-log.bin"
  contains "$err" "orvane-cli: cannot write to stdout: No space left on device" "log onto a full disk"
  cmp -s -n 65536 "$work/full-log.bin" "$cart/rom.bin" || { echo "FAIL: the read with its log onto a full disk did not complete"; failures=$((failures + 1)); }
  expect 1 full_stdout "${emu[@]}" --json detect
  contains "$err" "orvane-cli: cannot write to stdout: No space left on device" "JSON onto a full disk"
fi

# SIGINT, SIGTERM and SIGHUP during a ROM erase on the real clock cancel it as the Cancel button
# does: it ends with its closing lines, says so on stderr, and exits 128 + the signal. The
# signal is sent once the log's "Erasing..." has come through a fifo. (Under a runner such as
# Wine only Ctrl-C has an equivalent; the program gets the signal through its process group.)
mkfifo "$work/log.fifo"
# start_erase [ENV_OPTION...]: an erase in the background, on a cartridge of its own, its log
# readable on fd 3; $pid.
start_erase() {
  rm -rf "$work/erase-cart"
  setsid env "$@" "${cli[@]}" --emulate "$work/erase-cart" erase >"$work/log.fifo" 2>"$work/erase.err" &
  pid=$!
  exec 3<"$work/log.fifo"
  if [ "${#cli[@]}" -gt 1 ]; then
    # A runner such as Wine's may hand the log over only at the end: wait for the cartridge
    # folder the program makes at its start, then for the erase to have begun.
    for _ in $(seq 200); do [ -f "$work/erase-cart/sram.bin" ] && break; sleep 0.05; done
    sleep 1
    return
  fi
  local line=""
  while [ "$line" != "Erasing..." ] && read -r -t 20 -u 3 line; do :; done
  [ "$line" = "Erasing..." ] || { echo "FAIL: no 'Erasing...' from the erase"; failures=$((failures + 1)); }
}
# end_erase SIGNAL...: sends the signals to the erase's process group, then keeps the rest of
# its log in $rest and its status in $status.
end_erase() {
  local signal
  for signal in "$@"; do kill "-$signal" -- "-$pid"; done
  rest="$(timeout 20 cat <&3)"
  exec 3<&-
  wait "$pid"
  status=$?
  err="$(cat "$work/erase.err")"
}
signals="INT:130"
[ "$#" -eq 1 ] && signals="INT:130 TERM:143 HUP:129"
for case in $signals; do
  signal="${case%:*}"
  start_erase "--default-signal=$signal"
  end_erase "$signal"
  same "$status" "${case#*:}" "exit status after SIG$signal"
  contains "$rest" "Erasing is done." "the erase's closing line after SIG$signal"
  contains "$err" "orvane-cli: erase: cancelled" "stderr after SIG$signal"
done
if [ "$#" -eq 1 ]; then
  # Started with SIGHUP ignored (nohup): it stays ignored, and SIGTERM still cancels.
  start_erase --ignore-signal=HUP --default-signal=TERM
  end_erase HUP TERM
  same "$status" 143 "exit status after an ignored SIGHUP, then SIGTERM"
  contains "$rest" "Erasing is done." "the erase's closing line after an ignored SIGHUP"
  # A second signal ends it at once: no closing line. (Two different signals, so that they
  # cannot merge into one; whichever comes first cancels, the other ends the program.)
  start_erase --default-signal=TERM --default-signal=INT
  end_erase TERM INT
  case "$status" in 130 | 143) ;; *) echo "FAIL: two signals gave status $status"; failures=$((failures + 1)) ;; esac
  lacks "$rest" "Erasing is done." "the erase ended by a second signal"

  # A read cancelled before its loop (SIGTERM while it is blocked on its log line) keeps no
  # checksum lines that could pass for a whole file's.
  rest="$("$(dirname "$0")/held_output.py" 15 "${emu[@]}" read --size 65536 -o "$work/cancelled.bin" 2>"$work/read.err")"
  status=$?
  same "$status" 143 "exit status of a read cancelled by SIGTERM"
  contains "$rest" "Read size 0 is done." "log of a cancelled read"
  lacks "$rest" "CRC32" "log of a cancelled read"
  lacks "$rest" "SHA-256" "log of a cancelled read"
  contains "$(cat "$work/read.err")" "orvane-cli: read: cancelled" "stderr of a cancelled read"
fi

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
  # on_terminal OUT ARG...: runs orvane-cli ARG... with stderr on a terminal and stdout in OUT;
  # what the terminal showed, one redraw a line, in $tty_err.
  on_terminal() {
    local log="$1" args="" arg
    shift
    for arg in "$@"; do args+=" '$arg'"; done
    script -qec "'$cli'$args >'$log'" /dev/null >"$work/tty.err" </dev/null
    tty_err="$(tr '\r' '\n' <"$work/tty.err")"
  }
  on_terminal "$work/tty.out" --emulate "$cart" --virtual-clock verify "$work/image.bin"
  contains "$tty_err" " of 8388608 bytes  0%  -- KiB/s  --:-- left" "progress line on a terminal"
  contains "$tty_err" "orvane-cli: verify: 8388608 bytes in " "closing note on a terminal"
  contains "$tty_err" " KiB/s" "closing note on a terminal"
  # An erase on a terminal: its time left, and for a stuck one how long it has waited.
  on_terminal /dev/null --emulate "$work/tty-cart" --virtual-clock --fault erase-stuck erase
  contains "$tty_err" "Erasing  0%  0:44 left" "erase progress on a terminal"
  contains "$tty_err" "Erasing  97%  still waiting for the chip: 1:00 elapsed" "stuck erase on a terminal"
  contains "$tty_err" "orvane-cli: erase: the ROM erase did not finish" "stuck erase's failure on a terminal"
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
  "$not_found" "JSON error of detect with no programmer"
same "$err" "orvane-cli: detect: $not_found" "stderr of a JSON detect with no programmer"
expect 1 "${emu[@]}" --json read --size 'a"b' -o "$work/never.bin"
same "$(printf '%s\n' "$out" | python3 -c 'import json, sys; o = json.load(sys.stdin); print(o["result"], o["error"])')" \
  "failed 'a\"b' is not a valid integer value" "JSON of a rejected size"

# Two programs on one cartridge folder: while one has the programmer (an erase on the real
# clock), a second is refused as by a busy programmer and writes nothing. The erase, cancelled,
# goes on in the chip after its program has ended: the next run reads status bytes, never 0xFF,
# and an erase it starts meanwhile ends when the chip's does, the ROM then erased.
shared="$work/shared"
"${cli[@]}" --emulate "$shared" --virtual-clock detect >/dev/null 2>&1
sums_before="$(cd "$shared" && sha256sum rom.bin sram.bin)"
# (SIGINT back to its default action: a background job starts with it ignored, and an ignored
# signal stays ignored.)
setsid env --default-signal=INT "${cli[@]}" --emulate "$shared" erase >"$work/holder.out" 2>&1 &
holder=$!
await_line "Erasing..." "$work/holder.out"
busy="The programmer ($shared) is in use by another program: close that program and try again."
expect 1 "${cli[@]}" --emulate "$shared" --virtual-clock write --sram "$work/save.ram"
contains "$out" "$(printf 'Orvane is not found!\n%s' "$busy")" "a second program on a folder in use"
contains "$err" "$busy" "stderr of a second program on a folder in use"
same "$(cd "$shared" && sha256sum rom.bin sram.bin)" "$sums_before" "the folder after a refused program"
kill -INT -- -"$holder"
wait "$holder"
expect 0 "${cli[@]}" --emulate "$shared" --virtual-clock read --size 2048 -o "$work/during.bin"
python3 -c 'import sys; sys.exit(b"\xff" in open(sys.argv[1], "rb").read())' "$work/during.bin" ||
  { echo "FAIL: a read during the erase left by the last program shows erased bytes"; failures=$((failures + 1)); }
expect 0 "${cli[@]}" --emulate "$shared" --virtual-clock erase
contains "$out" "Erasing is done." "an erase while the chip still erases"
expect 0 "${cli[@]}" --emulate "$shared" --virtual-clock read --size 8388608 -o "$work/erased.bin"
python3 -c 'import sys; sys.exit(open(sys.argv[1], "rb").read() != b"\xff" * 8388608)' "$work/erased.bin" ||
  { echo "FAIL: the ROM is not erased after the erase's time"; failures=$((failures + 1)); }
[ ! -e "$shared/erase-started" ] || { echo "FAIL: an erase that ended is still recorded"; failures=$((failures + 1)); }

# A cartridge folder whose rom.bin is not of the ROM's size is refused, naming the file and the
# size it needs; the file is left as it was, not padded.
mkdir -p "$work/short"
head -c 100 /dev/zero >"$work/short/rom.bin"
expect 1 "${cli[@]}" --emulate "$work/short" --virtual-clock detect
# (The path's last separator is the system's own.)
contains "$err" "orvane-cli: $work/short" "a rom.bin of the wrong size"
contains "$err" "rom.bin holds 100 bytes: the cartridge's ROM needs a file of 8388608 bytes" \
  "a rom.bin of the wrong size"
same "$out" "" "stdout for a rom.bin of the wrong size"
[ "$(stat -c %s "$work/short/rom.bin")" -eq 100 ] && [ ! -e "$work/short/sram.bin" ] ||
  { echo "FAIL: a refused cartridge folder was changed"; failures=$((failures + 1)); }

# Retry and resume. A block that times out once is tried again; a programmer that comes back is
# waited for; a dump that a programmer gone for good cut short continues with --resume, from
# the partial it kept, and ends equal to a clean dump (bytes and sums).
rcart="$work/resume-cart"
rcli=("${cli[@]}" --emulate "$rcart" --virtual-clock)
expect 0 "${rcli[@]}" read --size 32768 -o "$work/clean32.bin"
expect 0 "${rcli[@]}" --fault timeout-once@3 read --size 32768 -o "$work/retried.bin"
contains "$out" "Retrying the block at 0x001000 (1 of 3): reading a ROM block failed: the programmer did not answer within 5 s" \
  "a block that timed out once"
cmp -s "$work/retried.bin" "$work/clean32.bin" || { echo "FAIL: a retried dump differs"; failures=$((failures + 1)); }
expect 0 "${rcli[@]}" --fault replug@3:10 read --size 32768 -o "$work/replugged.bin"
contains "$out" "The programmer is gone: waiting up to 30 s for it to come back." "a programmer plugged back in"
contains "$out" "The programmer is back: resuming at 0x001000." "a programmer plugged back in"
cmp -s "$work/replugged.bin" "$work/clean32.bin" || { echo "FAIL: a resumed dump differs"; failures=$((failures + 1)); }
expect 1 "${rcli[@]}" --fault unplug@6 read --size 32768 -o "$work/resumed.bin"
contains "$out" "The programmer did not come back within 30 s." "a programmer that never came back"
[ -f "$work/resumed.bin.partial" ] && [ ! -e "$work/resumed.bin" ] ||
  { echo "FAIL: no partial after a programmer that never came back"; failures=$((failures + 1)); }
expect 0 "${rcli[@]}" --json read --size 32768 --resume "$work/resumed.bin"
contains "$out" "Resuming $work/resumed.bin.partial at 0x002800: 10240 bytes kept, the last block matches." \
  "read --resume of a partial"
same "$(printf '%s\n' "$out" | python3 -c 'import json, sys; print(json.loads(sys.stdin.read())["sha256"])')" \
  "$(sha256sum "$work/clean32.bin" | cut -d' ' -f1)" "the SHA-256 of a resumed dump"
cmp -s "$work/resumed.bin" "$work/clean32.bin" || { echo "FAIL: read --resume differs from a clean dump"; failures=$((failures + 1)); }
[ ! -e "$work/resumed.bin.partial" ] || { echo "FAIL: the partial is left after its resume"; failures=$((failures + 1)); }
# A file cut inside a block is cut back to the block before.
head -c 5000 "$work/clean32.bin" >"$work/cut-inside.bin"
expect 0 "${rcli[@]}" read --size 32768 --resume "$work/cut-inside.bin"
contains "$out" "at 0x001000: 4096 bytes kept" "read --resume of a file cut inside a block"
cmp -s "$work/cut-inside.bin" "$work/clean32.bin" || { echo "FAIL: a dump cut inside a block did not resume"; failures=$((failures + 1)); }
# Another cartridge's dump is refused and left as it was.
python3 -c 'import sys; b = bytearray(open(sys.argv[1], "rb").read(8192)); b[7000] ^= 1; open(sys.argv[2], "wb").write(b)' \
  "$work/clean32.bin" "$work/other.bin"
cp "$work/other.bin" "$work/other-before.bin"
expect 1 "${rcli[@]}" read --size 32768 --resume "$work/other.bin"
same "$err" "orvane-cli: read: $work/other.bin is not this cartridge's dump: its block at 0x001800 differs from the cartridge" \
  "read --resume of another cartridge's dump"
cmp -s "$work/other.bin" "$work/other-before.bin" || { echo "FAIL: a refused resume changed the file"; failures=$((failures + 1)); }
expect 2 "${rcli[@]}" read --resume "$work/other.bin" -o "$work/x.bin"
contains "$err" "--resume FILE is the output" "read --resume with -o"
expect 2 "${rcli[@]}" read --resume ""
# Ctrl-C stops the wait for a programmer that went away (on the real clock it would last 30 s):
# the blocks read are kept in the file, as after any cancel, and --resume finishes it.
setsid env --default-signal=INT "${cli[@]}" --emulate "$rcart" --fault unplug@3 read --size 32768 \
  -o "$work/waited.bin" >"$work/waited.out" 2>&1 &
waiter=$!
await_line "The programmer is gone: waiting up to 30 s for it to come back." "$work/waited.out"
kill -INT -- -"$waiter"
wait "$waiter"
same "$?" "130" "the exit status of a read whose wait Ctrl-C stopped"
same "$(stat -c %s "$work/waited.bin" 2>&1)" "4096" "the file of a read whose wait Ctrl-C stopped"
expect 0 "${rcli[@]}" read --size 32768 --resume "$work/waited.bin"
cmp -s "$work/waited.bin" "$work/clean32.bin" || { echo "FAIL: a dump cancelled in the wait did not resume"; failures=$((failures + 1)); }

# verify --diff: after the verify's lines the rows that differ, at most N, with how many were
# left out; piped, plain text with ^^ under the differing bytes and no escape sequence.
diag="$work/diag"
diag_emu=("${cli[@]}" --emulate "$diag" --virtual-clock)
python3 -c '
import sys
data = bytearray((i * 7 + 3) % 256 for i in range(4096))
open(sys.argv[1], "wb").write(data)
for at in (0x4D2, 0x4D3, 0x800, 0x810, 0x820):
    data[at] ^= 0xFF
open(sys.argv[2], "wb").write(data)' "$work/diag.bin" "$work/diag-changed.bin"
# The ROM holds the 4096 bytes again and again: each copy differs from the changed file in 5
# bytes, in 4 rows.
expect 0 "${diag_emu[@]}" write "$work/diag.bin"
expect 1 "${diag_emu[@]}" verify --diff=2 "$work/diag-changed.bin"
contains "$out" "Verify failed: 10240 of 8388608 bytes differ, the first at 0x0004D2." "verify --diff=2"
same "$(printf '%s\n' "$out" | grep -c ' differ   ')" "2" "verify --diff=2: rows shown"
contains "$out" "0x0004D0 differ         ^^ ^^" "verify --diff=2: the marks"
contains "$out" "8190 more differing rows not shown." "verify --diff=2: rows left out"
lacks "$out" $'\e[' "verify --diff piped"
expect 1 "${diag_emu[@]}" verify --diff "$work/diag-changed.bin"
same "$(printf '%s\n' "$out" | grep -c ' differ   ')" "32" "verify --diff: 32 rows by default"
expect 1 "${diag_emu[@]}" verify "$work/diag-changed.bin"
lacks "$out" "Hex diff" "verify without --diff"
usage_error "--diff: Value 0 not in range" --emulate "$diag" verify --diff=0 "$work/diag.bin"
usage_error "--diff requires --verify" --emulate "$diag" write --diff "$work/diag.bin"
# On a terminal the differing bytes are in colour, and no ^^ line is needed.
if [ "$#" -eq 1 ]; then
  script -qec "'$cli' --emulate '$diag' --virtual-clock verify --diff=1 '$work/diag-changed.bin'" \
    /dev/null >"$work/diff.tty" </dev/null
  contains "$(cat "$work/diff.tty")" $'0x0004D0 read     B3 BA \e[1;31m' "verify --diff on a terminal"
  contains "$(cat "$work/diff.tty")" $'\e[1;31m' "verify --diff on a terminal"
  lacks "$(cat "$work/diff.tty")" " differ   " "verify --diff on a terminal"
  NO_COLOR=1 script -qec "'$cli' --emulate '$diag' --virtual-clock verify --diff=1 '$work/diag-changed.bin'" \
    /dev/null >"$work/diff.tty" </dev/null
  lacks "$(cat "$work/diff.tty")" $'\e[1;31m' "verify --diff on a terminal with NO_COLOR"
  contains "$(cat "$work/diff.tty")" "0x0004D0 differ         ^^ ^^" "verify --diff on a terminal with NO_COLOR"
fi

# write --verify --diff: the verify after the write prints its rows too. Written over the file
# without an erase, the flash keeps the bits the changed bytes would set.
expect 1 "${diag_emu[@]}" write --no-auto-erase --verify --diff=1 "$work/diag-changed.bin"
contains "$out" "0x0004D0 differ         ^^ ^^" "write --verify --diff"
contains "$out" "more differing rows not shown." "write --verify --diff"

# link-test: a clean run is 0; a corrupted loopback blames the link, a read that changes
# between two passes the cartridge; both are 1. None writes to the cartridge.
rom_sum="$(sha256sum "$diag/rom.bin")"
expect 0 "${diag_emu[@]}" link-test --rounds 3
contains "$out" "Loopback: 3 rounds, 0 of 63 exchanges changed." "link-test"
contains "$out" "Verdict: the link and the cartridge read cleanly." "link-test"
expect 1 "${diag_emu[@]}" --fault echo-corrupt link-test --rounds 2
contains "$out" "  bit 0: flipped 42 times (" "link-test with a corrupted echo"
contains "$out" "Verdict: link fault: the loopback changed 42 of 42 exchanges" "link-test with a corrupted echo"
contains "$err" "orvane-cli: link-test: link fault: " "link-test with a corrupted echo"
expect 1 "${diag_emu[@]}" --fault flip@70 --json link-test --rounds 1 --address '$10000'
same "$(printf '%s\n' "$out" | python3 -c '
import json, sys
t = json.loads(sys.stdin.read())["link_test"]
print(t["verdict"], t["address"], t["bad_exchanges"], t["unstable_bytes"], t["first_unstable"],
      t["read_bytes"], t["kib_per_s"], len(t["patterns"]), len(t["bits"]))')" \
  "cartridge 0x010000 0 1 0x013400 262144 None 6 8" "link-test --json with an unstable read"
same "$(sha256sum "$diag/rom.bin")" "$rom_sum" "the ROM after link tests"
usage_error "--address: '0x7E0800' is not an address" --emulate "$diag" link-test --address 0x7E0800
usage_error "--address: '-1' is not an address" --emulate "$diag" link-test --address -1
usage_error "--rounds: Value 0 not in range" --emulate "$diag" link-test --rounds 0

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all CLI checks passed"
