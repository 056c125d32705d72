#!/usr/bin/env bash
# orvane-cli with names beyond ASCII: a title's Latin-1 letters, file names in accented Latin,
# Japanese and a letter outside the Basic Multilingual Plane, a cartridge folder named so too.
# Each name must be the file's own name on disk (listed here, from this side) and in the log,
# the same on Linux and on Windows (under Wine, whose drives map onto this file system).
# unicode_test.sh [RUNNER...] CLI: a runner (Wine, for the Windows build) is put before each run.
set -uo pipefail
# This side's names are UTF-8, and so are Wine's translations of them.
export LC_ALL=C.UTF-8
cli=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run STATUS ARGS...: runs the CLI on the emulated cartridge, stdout in $out.
run() {
  local want="$1"
  shift
  out="$("${cli[@]}" --emulate "$cart" --virtual-clock "$@" 2>"$work/stderr")"
  local got=$?
  [ "$got" -eq "$want" ] || fail "'$*' exited $got, expected $want:"$'\n'"$out"$'\n'"$(cat "$work/stderr")"
}

# has_line LINE WHAT: $out holds exactly that line.
has_line() {
  printf '%s\n' "$out" | grep -qxF -- "$1" || fail "$2: no line '$1' in:"$'\n'"$out"
}

cart="$work/Émulé カート"
mkdir -p "$cart" "$work/out"
# A blank 8 MiB ROM whose title block holds "Café Édition" in Latin-1, padded with spaces.
python3 - "$cart/rom.bin" <<'PY'
import sys
rom = bytearray(b"\xff" * 8 * 1024 * 1024)
rom[0x3FFEF0:0x3FFEF0 + 20] = b"Caf\xe9 \xc9dition".ljust(20, b" ")
open(sys.argv[1], "wb").write(rom)
PY
cd "$work/out" || exit 1

run 0 detect
has_line "ROM name: Café Édition" "detect shows the title"

# The name a read proposes from the title, for each memory.
for memory in "rom .vb" "sram .ram"; do
  set -- $memory
  flag=()
  [ "$1" = sram ] && flag=(--sram)
  run 0 read "${flag[@]}" --size 4096
  has_line "Save file: Café Édition$2" "a read of the $1 names its file after the title"
  [ -f "Café Édition$2" ] || fail "no file 'Café Édition$2' after a read of the $1"
done
cmp -s -n 4096 "Café Édition.vb" "$cart/rom.bin" || fail "'Café Édition.vb' does not hold the ROM"

names=("Café Édition.bin" "カート.bin" "🎮 cart.bin")
for name in "${names[@]}"; do
  run 0 read --size 4096 -o "$name"
  has_line "Save file: $name" "read -o '$name'"
  run 0 write "$name"
  has_line "Open file: $name" "write '$name'"
  run 0 verify "$name"
  has_line "Verify file: $name" "verify '$name'"
  # Scripts get the same name through the JSON record.
  run 0 --json verify "$name"
  logged="$(printf '%s\n' "$out" | python3 -c 'import json, sys; print(json.load(sys.stdin)["log"][0])' 2>&1)"
  [ "$logged" = "Verify file: $name" ] || fail "--json verify '$name' logged '$logged'"
done

# A file that is not there is named as given in the log, and fails as such.
run 1 write "ないファイル.bin"
has_line "Open file: ないファイル.bin" "write of a missing file"
has_line "Error: cannot read the file: No such file or directory" "write of a missing file"

# Nothing else was made: no file under a mangled name.
listing="$(ls -A | LC_ALL=C sort)"
expected="$(printf '%s\n' "Café Édition.ram" "Café Édition.vb" "${names[@]}" | LC_ALL=C sort)"
[ "$listing" = "$expected" ] || fail "the files made are:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
listing="$(ls -A "$cart" | LC_ALL=C sort)"
[ "$listing" = "$(printf '%s\n' lock rom.bin sram.bin | LC_ALL=C sort)" ] ||
  [ "$listing" = "$(printf '%s\n' rom.bin sram.bin)" ] ||
  fail "the cartridge folder holds:"$'\n'"$listing"

[ "$failures" -eq 0 ] && echo "unicode: all cases passed"
exit $((failures > 0))
