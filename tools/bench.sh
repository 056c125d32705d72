#!/usr/bin/env bash
# Builds the release preset and prints the benchmark table: wall times side by side from one
# run of orvane_bench, then callgrind's instruction counts, the figures that stay the same from
# run to run on a noisy machine. Pass --quick for a shorter run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orvane_bench >/dev/null
bench=build/release/bench/orvane_bench

"$bench" "$@"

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
printf '| %-44s | %14s | %14s |\n' "" "ROM dump" "ROM write"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..16})"
printf '| %-44s | %14s | %14s |\n' "floor: plain copy, instructions" "$floor_dump" "$floor_write"
printf '| %-44s | %14s | %14s |\n' "command core, null console" "$core_dump" "$core_write"
printf '| %-44s | %14s | %14s |\n' "core / floor" "$(ratio "$core_dump" "$floor_dump")" "$(ratio "$core_write" "$floor_write")"
printf '| %-44s | %14s | %14s |\n' "core's instructions per block (core - floor)" "$(per_block "$core_dump" "$floor_dump")" "$(per_block "$core_write" "$floor_write")"
printf '| %-44s | %14s | %14s |\n' "terminal console" "$terminal_dump" "$terminal_write"
printf '| %-44s | %14s | %14s |\n' "terminal's instructions per block beside core" "$(per_block "$terminal_dump" "$core_dump")" "$(per_block "$terminal_write" "$core_write")"
