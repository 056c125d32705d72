#!/usr/bin/env bash
# orvane-cli's captures as Wireshark's tshark reads them, and their replay as the programmer.
# Usage: capture_cli_test.sh CLI
set -uo pipefail
cli="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect, same, contains: the checks, counting failures in $failures.
. "$(dirname "$0")/../support/expect.sh"
# The log without its clock lines, which tell when a run was made.
untimed() { printf '%s\n' "$1" | grep -v '^Time'; }

cart="$work/cart"
emu=("$cli" --emulate "$cart" --virtual-clock)

# ---- Replays (no tshark needed) ----
expect 0 "${emu[@]}" --capture "$work/detect.pcapng" detect
detect_out="$out"
expect 0 "$cli" --emulate "$work/unused" --replay "$work/detect.pcapng" detect
same "$out" "$detect_out" "a replayed detect logs as the detect did"
contains "$err" "the commands' 8 exchanges match the capture" "a replayed detect"
[ ! -e "$work/unused" ] || { echo "FAIL: a replay made the cartridge folder"; failures=$((failures + 1)); }

expect 0 "${emu[@]}" --capture "$work/read.pcapng" read --size 1048576 -o "$work/read.bin"
read_out="$out"
expect 0 "$cli" --emulate "$cart" --replay "$work/read.pcapng" read --size 1048576 -o "$work/replayed.bin"
same "$(untimed "$out" | sed 's/replayed\.bin/read.bin/')" "$(untimed "$read_out")" "a replayed read logs as the read did"
cmp -s "$work/read.bin" "$work/replayed.bin" || { echo "FAIL: a replayed read wrote other bytes"; failures=$((failures + 1)); }

# A read's capture replayed for a write: the first transfer differs, and the run fails.
head -c 4096 /dev/zero >"$work/image.bin"
expect 1 "$cli" --emulate "$cart" --replay "$work/read.pcapng" write "$work/image.bin"
contains "$err" "orvane-cli: --replay: differs from the capture: exchange 1 (a write of 1 byte to endpoint 0x02)" "a write replayed from a read"
contains "$err" "starting the ROM erase, the capture holds" "a write replayed from a read"
contains "$out" "Error: " "a write replayed from a read logs its failure"
# The same read, asked for less: every transfer matches, but the capture holds more.
expect 1 "$cli" --emulate "$cart" --replay "$work/read.pcapng" read --size 2048 -o "$work/less.bin"
contains "$err" "the commands ended after 8 of the capture's 1030 exchanges" "a shorter read replayed"

# A failure replays as it happened: the user's file reproduces the problem.
expect 1 "${emu[@]}" --fault timeout@3 --capture "$work/timeout.pcapng" read -o "$work/t.bin"
timeout_out="$out"
expect 1 "$cli" --emulate "$cart" --replay "$work/timeout.pcapng" read -o "$work/t.bin"
same "$(untimed "$out")" "$(untimed "$timeout_out")" "a replayed timeout logs as it did"
contains "$err" "exchanges match the capture" "a replayed timeout"

# Usage: a replay is of the emulated kind, without faults; no empty names.
for args in "--replay $work/read.pcapng detect" \
            "--emulate $cart --replay $work/read.pcapng --fault flip@1 detect"; do
  # shellcheck disable=SC2086
  expect 2 "$cli" $args
done
expect 2 "$cli" --emulate "$cart" --replay "" detect
expect 2 "$cli" --emulate "$cart" --capture "" detect
# Files that are not captures, and captures that cannot be made, stop the run before it starts.
expect 1 "$cli" --emulate "$cart" --replay "$work/missing.pcapng" detect
contains "$err" "--replay: cannot read" "a missing capture"
expect 1 "$cli" --emulate "$cart" --replay "$work/image.bin" detect
contains "$err" "is not a capture Orvane can replay: it is not a pcapng file" "a file that is not a capture"
same "$out" "" "nothing runs on a file that is not a capture"
expect 1 "$cli" --emulate "$work/new-cart" --capture "$work/no/such/folder/c.pcapng" detect
contains "$err" "--capture: cannot create" "a capture in a missing folder"
[ ! -e "$work/new-cart" ] || { echo "FAIL: the cartridge was reached without its capture"; failures=$((failures + 1)); }
expect 1 "$cli" --emulate "$cart" --capture /dev/full detect
contains "$err" "No space left on device" "a capture on a full disk from the start"

# A disk that fills during the run ends the capture, with one line, never the command.
expect 0 bash -c 'ulimit -f 2; trap "" XFSZ; exec "$@"' - "${emu[@]}" --capture "$work/full.pcapng" detect
same "$out" "$detect_out" "a detect whose capture filled the disk"
same "$err" "orvane-cli: --capture: cannot write '$work/full.pcapng': File too large; the capture ends here, the commands go on" "the capture's end on a full disk"

# ---- What tshark reads ----
if ! command -v tshark >/dev/null; then
  echo "SKIP: tshark is not installed (tools/install-deps.sh installs it): the captures were not read by Wireshark's dissector"
  [ "$failures" -eq 0 ] || exit 1
  exit 77
fi
# urb type, endpoint, URB length, data length, status: one line per record.
urbs() {
  tshark -r "$1" -T fields -E separator=' ' -e usb.urb_type -e usb.endpoint_address \
    -e usb.urb_len -e usb.data_len -e usb.urb_status 2>/dev/null
}
# A detect: the loopback (code, 64-byte pattern, code, 64 bytes back), then the title block
# (the address: code and packet; the read: code and 2048 bytes).
expected=""
for transfer in "0x02 1" "0x02 64" "0x02 1" "0x81 64" "0x02 1" "0x02 64" "0x02 1" "0x81 2048"; do
  set -- $transfer
  if [ "$1" = 0x02 ]; then
    expected+="'S' 0x02 $2 $2 -115"$'\n'"'C' 0x02 $2 0 0"$'\n'
  else
    expected+="'S' 0x81 $2 0 -115"$'\n'"'C' 0x81 $2 $2 0"$'\n'
  fi
done
same "$(urbs "$work/detect.pcapng")" "${expected%$'\n'}" "tshark's records of a detect"

# A 1 MiB read: 512 blocks and the title's, each a code and 2048 bytes, and three addresses.
records="$(urbs "$work/read.pcapng")"
same "$(printf '%s\n' "$records" | wc -l)" 2060 "tshark's count of a 1 MiB read's URBs"
same "$(printf '%s\n' "$records" | grep -c "^'C' 0x81 2048 2048 0$")" 513 "the read's block completions"
same "$(printf '%s\n' "$records" | grep -c "^'S' 0x02 1 1 -115$")" 515 "the read's command bytes"
# The data as sent: the first block's completion holds the cartridge's first 2048 bytes.
first_block="$(tshark -r "$work/read.pcapng" -T fields -e usb.capdata \
  -Y "usb.urb_type == 'C' && usb.endpoint_address == 0x81 && usb.data_len == 2048" 2>/dev/null | sed -n 2p | tr -d ':')"
same "$first_block" "$(head -c 2048 "$work/read.bin" | od -An -v -tx1 | tr -d ' \n')" "the first block's bytes in the capture"

# A failure is the kernel's errno, on the transfer that failed.
same "$(urbs "$work/timeout.pcapng" | tail -1)" "'C' 0x02 0 0 -110" "a timeout as tshark reads it"
# A capture cut short by a full disk is still read up to its end.
[ "$(urbs "$work/full.pcapng" | wc -l)" -ge 4 ] || { echo "FAIL: tshark read nothing of a capture cut short"; failures=$((failures + 1)); }

# A signal during a captured erase: the run ends cancelled, its capture whole to the last record.
# (SIGINT back to its default action: a background job starts with it ignored.)
setsid env --default-signal=INT "$cli" --emulate "$work/erasing" --capture "$work/cancelled.pcapng" \
  erase >"$work/erase.out" 2>&1 &
eraser=$!
await_line "Erasing..." "$work/erase.out"
kill -INT -- -"$eraser"
wait "$eraser"
same "$?" 130 "a captured erase cancelled by SIGINT"
tshark -r "$work/cancelled.pcapng" >/dev/null 2>"$work/tshark.err"
same "$(grep -v '^Running as user' "$work/tshark.err")" "" "tshark's complaints on a cancelled capture"
same "$(urbs "$work/cancelled.pcapng" | tail -1 | cut -c1-3)" "'C'" "a cancelled capture's last record"

# Replaying while capturing gives the capture again, record for record.
expect 0 "$cli" --emulate "$cart" --replay "$work/read.pcapng" --capture "$work/again.pcapng" read --size 1048576 -o "$work/replayed.bin"
same "$(urbs "$work/again.pcapng")" "$records" "a replay's capture against the original's"

[ "$failures" -eq 0 ] && echo "all capture cases passed"
[ "$failures" -eq 0 ]
