#!/usr/bin/env bash
# The USB path on the release build, through the umockdev harness:
#  1. blocks per second of a full ROM dump, one block at a time and with --queue 4 (wall clock; the emulated device answers at once,
#     so this is the cost of libusb, usbfs emulation and the command, not of a real bus);
#  2. callgrind instructions per block: UsbTransport's own code, everything below it
#     (libusb), and the part of that which is umockdev's ioctl forwarding (absent on a real
#     device). A block is one Write (the command byte) and one Read (2048 bytes).
# Usage: bench/usb_block_cost.sh [blocks]   (default 4096: the whole ROM)
set -euo pipefail
cd "$(dirname "$0")/.."
blocks="${1:-4096}"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
build="$PWD/build/release"
harness="$build/tests/usb/orvane-usb-harness"
cli="$build/cli/orvane-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
size=$((blocks * 2048))

"$cli" --emulate cartridge --virtual-clock read --size "$size" -o emulated.bin >/dev/null
for queue in 1 4; do
  echo "== wall clock: read --size $size ($blocks blocks) --queue $queue, 3 runs"
  for run in 1 2 3; do
    seconds="$("$harness" -- "$cli" read --size "$size" --queue "$queue" -o usb.bin 2>&1 >/dev/null |
      sed -n 's/.*after \([0-9.]*\) s.*/\1/p')"
    awk -v s="$seconds" -v b="$blocks" 'BEGIN { printf "  %.3f s  %.0f blocks/s  %.3f ms/block\n", s, b / s, s * 1000 / b }'
  done
  cmp -s usb.bin emulated.bin && echo "  the dump equals the --emulate dump"
done

counted=$((blocks < 1024 ? blocks : 1024))
echo "== callgrind: read --size $((counted * 2048)) ($counted blocks)"
"$harness" -- valgrind --tool=callgrind --callgrind-out-file="$work/usb.cg" \
  "$cli" read --size $((counted * 2048)) -o cg.bin >/dev/null 2>&1
# The Ir column of the first line naming the function, commas removed.
ir() { callgrind_annotate $1 "$work/usb.cg" 2>/dev/null | grep -F -- "$2" | head -1 | awk '{ gsub(",", "", $1); print $1 }'; }
own=0
for name in "UsbTransport::Read(" "UsbTransport::Write(" "ResultOf(int, int)"; do
  own=$((own + $(ir "" "$name" || echo 0)))
done
below=$(( $(ir --inclusive=yes "UsbTransport::Read(") + $(ir --inclusive=yes "UsbTransport::Write(") ))
forwarding=$(ir --inclusive=yes "???:ioctl [")
awk -v own="$own" -v below="$below" -v fwd="$forwarding" -v b="$counted" 'BEGIN {
  printf "  UsbTransport own code:          %8.0f Ir/block\n", own / b
  printf "  UsbTransport with libusb below: %8.0f Ir/block\n", below / b
  printf "    of which umockdev forwarding: %8.0f Ir/block\n", fwd / b
  printf "    left on a real device:        %8.0f Ir/block (plus the kernel)\n", (below - fwd) / b
}'
