#!/usr/bin/env bash
# The benchmark table of every transfer path, measured in one run on the release build:
#  1. orvane_bench: the command core with a null console against the emulator on the virtual
#     clock beside the floor (a plain copy of the same bytes through the same transport), the
#     terminal console beside the core, the full-speed USB timing model (wall time / the model's
#     sum), dumps with --queue 1, 2, 4 and 8 side by side on that model, peak resident size
#     and bytes read, and dump time at 1, 2, 4 and 8 MiB;
#  2. callgrind's instruction counts of the core, the floor and the terminal console: the
#     figures that stay the same from run to run on a noisy machine;
#  3. orvane_window_bench: the window offscreen (TForm1's Read and Write buttons) beside the core;
#  4. bench/usb_block_cost.sh: the real libusb path through the umockdev harness, blocks per
#     second with --queue 1 and 4, and instructions per block;
#  5. tools/kernel-usb.sh --bench: in a QEMU guest, orvane-cli's read of 8 MiB from the gadget
#     through the kernel's USB stack beside a raw libusb loop, sequential and queued.
# Timing figures are never asserted by a test. Usage: tools/bench.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
quick=()
rounds=5
usb_blocks=4096
if [ "${1:-}" = "--quick" ]; then
  quick=(--quick)
  rounds=3
  usb_blocks=1024
elif [ $# -gt 0 ]; then
  echo "usage: tools/bench.sh [--quick]" >&2
  exit 2
fi
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bench=build/release/bench/orvane_bench

echo "# Orvane benchmarks ($(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $(git rev-parse --short HEAD))"
echo
"$bench" "${quick[@]}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
head -c 8388608 /dev/urandom >"$work/image.bin"
size=8388608
blocks=$((size / 2048))

# instructions CASE ARG: callgrind's count of the command run alone (setup not counted).
instructions() {
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg.out" \
    "$bench" --run "$1" "$2" /dev/null >/dev/null 2>&1
  awk '/^totals:/ {print $2}' "$work/cg.out"
}

floor_dump=$(instructions floor-dump "$size")
core_dump=$(instructions core-dump "$size")
terminal_dump=$(instructions terminal-dump "$size")
floor_write=$(instructions floor-write "$work/image.bin")
core_write=$(instructions core-write "$work/image.bin")
terminal_write=$(instructions terminal-write "$work/image.bin")

per_block() { awk -v a="$1" -v b="$2" -v n="$blocks" 'BEGIN {printf "%.1f", (a - b) / n}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", a / b}'; }

echo
echo "### Instruction counts (callgrind, 8 MiB, $blocks blocks)"
echo
row() { printf '| %-46s | %14s | %14s |\n' "$@"; }
row "" "ROM dump" "ROM write"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..48})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..16})"
row "floor: plain copy, instructions" "$floor_dump" "$floor_write"
row "command core, null console" "$core_dump" "$core_write"
row "core / floor" "$(ratio "$core_dump" "$floor_dump")" "$(ratio "$core_write" "$floor_write")"
row "core's instructions per block (core - floor)" "$(per_block "$core_dump" "$floor_dump")" "$(per_block "$core_write" "$floor_write")"
row "terminal console" "$terminal_dump" "$terminal_write"
row "terminal's instructions per block beside core" "$(per_block "$terminal_dump" "$core_dump")" "$(per_block "$terminal_write" "$core_write")"

echo
echo "### The window offscreen beside the core (orvane_window_bench $rounds)"
QT_QPA_PLATFORM=offscreen build/release/bench/orvane_window_bench "$rounds" 2>&1 |
  grep -v -e propagateSizeHints -e XDG_RUNTIME_DIR

echo
echo "### The libusb path through the umockdev harness (bench/usb_block_cost.sh $usb_blocks)"
echo "(for information: the harness's ioctl forwarding, not the code, bounds it)"
echo
bench/usb_block_cost.sh "$usb_blocks"

echo
echo "### Through the kernel's USB stack in a QEMU guest (tools/kernel-usb.sh --bench)"
echo "(dummy_hcd is no full-speed bus and TCG bounds it: compare the columns, not the figures"
echo "with the real programmer's)"
echo
tools/kernel-usb.sh --bench build/release 2>/dev/null | sed -n 's/^KUSB-TABLE //p; /^kernel-usb: /p'
