#!/usr/bin/env bash
# orvane-cli verify --map and read --map: the PNG a user opens, read back by ImageMagick, against
# a cartridge made to differ from the file in known blocks.
set -uo pipefail
# map_test.sh [RUNNER...] CLI
cli=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

emu=("${cli[@]}" --emulate "$work/cart" --virtual-clock)

case "${cli[-1]}" in *.exe)
  # The Windows build has no PNG library: it refuses the option as a usage error.
  "${emu[@]}" verify --map "$work/m.png" "$work/none.bin" 2>"$work/err"
  [ $? -eq 2 ] || fail "--map on a build without PNG is not a usage error"
  grep -q "cannot write PNG" "$work/err" || fail "no reason given: $(cat "$work/err")"
  [ ! -e "$work/m.png" ] || fail "a map was written"
  exit $((failures > 0)) ;;
esac

# The picture's geometry: an 8-pixel pitch in rows of 64 from (8, 52) for the ROM, a 64-pixel
# pitch for the SRAM's 4 cells.
rom_cell() { echo "$((8 + $1 % 64 * 8 + 3)),$((52 + $1 / 64 * 8 + 3))"; }
sram_cell() { echo "$((8 + $1 * 64 + 30)),$((52 + 30))"; }
# colour_at FILE X,Y: "R,G,B"
colour_at() {
  convert "$1" -format "%[fx:int(255*p{$2}.r)],%[fx:int(255*p{$2}.g)],%[fx:int(255*p{$2}.b)]" info:
}
# cells_are FILE: each line of stdin, "CELL NAME", is a ROM cell and the colour it must have.
cells_are() {
  local cell want got
  while read -r cell want; do
    got="$(colour_at "$1" "$(rom_cell "$cell")")"
    [ "$got" = "${!want}" ] || fail "$1: cell $cell is $got, expected $want (${!want})"
  done
}
equal="60,176,74"; one="255,208,64"; few="245,138,42"; many="224,64,32"; most="144,16,16"
erased="176,200,232"; unreached="144,144,144"

# A file with no 0xFF byte, written, then changed on the cartridge in known blocks.
python3 -c '
import sys
sys.stdout.buffer.write(bytes((i * 7 + i // 2048) % 255 for i in range(8 * 1024 * 1024)))' \
  >"$work/game.vb"
"${emu[@]}" write "$work/game.vb" >/dev/null || fail "write"
python3 - "$work/cart/rom.bin" <<'PY'
import sys
path = sys.argv[1]
rom = bytearray(open(path, "rb").read())
def flip(block, count):
    for i in range(count):
        rom[block * 2048 + i] ^= 0x01
flip(1, 1); flip(2, 16); flip(65, 17); flip(130, 300); flip(4095, 2048)
rom[200 * 2048:201 * 2048] = b"\xff" * 2048
open(path, "wb").write(rom)
PY
"${emu[@]}" verify --map "$work/rom.png" "$work/game.vb" >/dev/null 2>&1
[ $? -eq 1 ] || fail "verify of a changed cartridge did not fail"
[ "$(identify -format '%m %wx%h' "$work/rom.png")" = "PNG 528x724" ] ||
  fail "rom map: $(identify "$work/rom.png")"
cells_are "$work/rom.png" <<'CELLS'
0 equal
1 one
2 few
3 equal
65 many
130 most
200 erased
4095 most
CELLS

# A failed verify: the blocks past the failure are not reached.
"${emu[@]}" --fault unplug@10 verify --map "$work/cut.png" "$work/game.vb" >/dev/null 2>&1
cells_are "$work/cut.png" <<'CELLS'
0 equal
1 one
9 equal
10 unreached
4095 unreached
CELLS

# The SRAM: 4 cells; a file of 3000 bytes reaches two of them.
head -c 3000 "$work/game.vb" >"$work/save.ram"
"${emu[@]}" write --sram "$work/save.ram" >/dev/null || fail "write --sram"
"${emu[@]}" verify --sram --map "$work/sram.png" "$work/save.ram" >/dev/null 2>&1 ||
  fail "verify --sram"
[ "$(identify -format '%wx%h' "$work/sram.png")" = "528x276" ] ||
  fail "sram map: $(identify "$work/sram.png")"
for cell in 0 1 2 3; do
  want=equal
  [ "$cell" -ge 2 ] && want=unreached
  got="$(colour_at "$work/sram.png" "$(sram_cell "$cell")")"
  [ "$got" = "${!want}" ] || fail "sram cell $cell is $got, expected $want"
done

# A read draws what it holds (no block records without a vote): every cell not reached.
"${emu[@]}" read --size 2048 -o "$work/dump.bin" --map "$work/read.png" >/dev/null 2>&1 ||
  fail "read --map"
[ "$(colour_at "$work/read.png" "$(rom_cell 0)")" = "$unreached" ] || fail "read map cell 0"

# A map that cannot be written fails the run, says why and leaves no file; the verify's own
# lines are all there.
for target in "$work/missing/m.png" /dev/full; do
  out="$("${emu[@]}" verify --map "$target" "$work/game.vb" 2>"$work/err")"
  status=$?
  [ "$status" -eq 1 ] || fail "--map $target exited $status"
  grep -q "^orvane-cli: --map: cannot write $target: " "$work/err" ||
    fail "--map $target: $(cat "$work/err")"
  case "$out" in *"Verify failed: "*) ;; *) fail "--map $target: no verify lines" ;; esac
done
[ ! -e "$work/missing" ] || fail "a folder was made for the map"
# A map written over a passing verify keeps the exit status 0; a write draws its verify's.
"${emu[@]}" write --verify --map "$work/written.png" "$work/game.vb" >/dev/null 2>&1 ||
  fail "write --verify --map"
cells_are "$work/written.png" <<'CELLS'
1 equal
200 equal
4095 equal
CELLS
"${emu[@]}" verify --map "$work/ok.png" "$work/game.vb" >/dev/null 2>&1 || fail "passing verify"
[ "$(colour_at "$work/ok.png" "$(rom_cell 4095)")" = "$equal" ] || fail "ok map"
# A write draws no map without its verify: a usage error.
"${emu[@]}" write --map "$work/none.png" "$work/game.vb" >/dev/null 2>&1
[ $? -eq 2 ] && [ ! -e "$work/none.png" ] || fail "write --map without --verify"

# An empty FILE is a script's unset variable: a usage error, nothing run.
"${emu[@]}" verify --map "" "$work/game.vb" >/dev/null 2>&1
[ $? -eq 2 ] || fail "--map '' is not a usage error"

exit $((failures > 0))
