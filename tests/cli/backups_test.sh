#!/usr/bin/env bash
# The backups orvane-cli keeps before a change, as users and scripts meet them: the folder and
# its index, `backups`, `restore` and its refusals, two programs at once, a full disk, a ROM
# backup whose read fails. Usage: backups_test.sh CLI
set -uo pipefail
cli="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
export XDG_DATA_HOME="$work/data"
folder="$XDG_DATA_HOME/orvane/backups"
cart="$work/cart"
emu=("$cli" --emulate "$cart" --virtual-clock)

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# expect STATUS COMMAND... : runs it, keeps stdout in $out and stderr in $err.
expect() {
  local want="$1"
  shift
  out="$("$@" 2>"$work/stderr")"
  local got=$?
  err="$(cat "$work/stderr")"
  [ "$got" -eq "$want" ] || fail "'$*' exited $got, expected $want"$'\n'"$out"$'\n'"$err"
}
contains() {
  case "$1" in *"$2"*) ;; *) fail "$3: no '$2' in:"$'\n'"$1" ;; esac
}
# The file a "ROM backup: PATH" or "SRAM backup: PATH" line of $out names.
backup_of() {
  sed -n "s/^$1 backup: //p" <<<"$out"
}
entries() {
  python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["backups"]))' "$folder/index.json"
}
sums() {
  (cd "$cart" && sha256sum rom.bin sram.bin)
}

# Every SRAM change is backed up: the backup holds the SRAM as it was, under its name.
head -c 8192 /dev/urandom >"$work/first.ram"
head -c 8192 /dev/urandom >"$work/second.ram"
expect 0 "${emu[@]}" write --sram "$work/first.ram"
expect 0 "${emu[@]}" write --sram "$work/second.ram"
kept="$(backup_of SRAM)"
cmp -s "$kept" "$work/first.ram" || fail "the second write's backup is not the first file"
case "$kept" in
  "$folder/ORVANE DEMO CART-sram-"[0-9]*-[0-9]*.ram) ;;
  *) fail "the backup's name: $kept" ;;
esac
[ "$(entries)" -eq 2 ] || fail "two SRAM writes, $(entries) index entries"

# The listing, newest first, and its JSON records.
expect 0 "$cli" backups
[ "$(wc -l <<<"$out")" -eq 2 ] || fail "backups lists two lines:"$'\n'"$out"
contains "$(head -1 <<<"$out")" "$(basename "$kept")" "the newest backup first"
contains "$out" "Z  sram     8192  ORVANE DEMO CART  " "a backup's line"
expect 0 "$cli" --json backups
check_records='import hashlib, json, sys
records = [json.loads(line) for line in sys.stdin.read().splitlines()]
assert len(records) == 2, records
newest = records[0]
assert set(newest) == {"file", "path", "title", "memory", "size", "time", "sha256"}, newest
assert newest["path"] == sys.argv[1], newest
assert newest["memory"] == "sram" and newest["size"] == 8192, newest
assert newest["title"] == "ORVANE DEMO CART", newest
assert newest["sha256"] == hashlib.sha256(open(sys.argv[2], "rb").read()).hexdigest(), newest
'
python3 -c "$check_records" "$kept" "$work/first.ram" <<<"$out" || fail "backups --json: $out"

# Restore the SRAM by name: the file comes back, verified.
expect 0 "${emu[@]}" restore --sram "$(basename "$kept")"
contains "$out" "Verified 8192 bytes: the SRAM matches the file." "SRAM restore"
cmp -s "$cart/sram.bin" "$work/first.ram" || fail "the SRAM after its restore"

# The ROM: backed up only when asked, restored (erased first) by path, verified.
expect 0 "${emu[@]}" erase
[ -z "$(backup_of ROM)" ] || fail "an erase without --backup-rom backed up the ROM"
head -c 100000 /dev/urandom >"$work/image.bin"
expect 0 "${emu[@]}" write "$work/image.bin"
cp "$cart/rom.bin" "$work/rom-before.bin"
expect 0 "${emu[@]}" erase --backup-rom
rom_backup="$(backup_of ROM)"
cmp -s "$rom_backup" "$work/rom-before.bin" || fail "the ROM backup is not the ROM before the erase"
expect 0 "${emu[@]}" restore "$rom_backup"
contains "$out" "Erasing is done." "a ROM restore erases first"
contains "$out" "Verified 8388608 bytes: the ROM matches the file." "ROM restore"
cmp -s "$cart/rom.bin" "$work/rom-before.bin" || fail "the ROM after its restore"

# Refused, touching nothing: the other memory, not in the index, changed since.
before="$(sums)"
cp "$kept" "$folder/copy.ram"
refused() {
  expect 1 "${emu[@]}" restore "$@"
  contains "$err" "orvane-cli: restore: cannot restore " "restore $*"
  [ "$(sums)" = "$before" ] || fail "a refused restore changed the cartridge: $*"
}
refused --sram "$rom_backup"
contains "$err" "it is a backup of the ROM, not of the SRAM" "restore of the other memory"
refused "$(basename "$kept")"
contains "$err" "it is a backup of the SRAM, not of the ROM" "restore of the other memory"
refused --sram copy.ram
contains "$err" "copy.ram is not in the backup index" "restore of a file not in the index"
printf 'X' | dd of="$kept" bs=1 seek=10 conv=notrunc status=none
refused --sram "$kept"
contains "$err" "has changed since it was taken" "restore of a changed backup"

# Two programs at once, in one second, each on its own cartridge: every backup kept and listed.
count="$(entries)"
for i in 1 2 3 4; do
  "$cli" --emulate "$work/cart$i" --virtual-clock erase --sram >"$work/at-once-$i.out" 2>&1 &
done
wait
[ "$(entries)" -eq $((count + 4)) ] || fail "four backups at once: $(entries) entries, expected $((count + 4))"
names="$(cat "$work"/at-once-*.out | sed -n 's/^SRAM backup: //p' | sort -u | wc -l)"
[ "$names" -eq 4 ] || fail "four backups at once under $names names"

# A full disk while backing up: the erase does not start. (A file size limit stands in for the
# full disk: each write past it fails.)
before="$(sums)"
count="$(entries)"
out="$(trap '' XFSZ; ulimit -f 4; "${emu[@]}" erase --sram 2>"$work/stderr")"
status=$?
err="$(cat "$work/stderr")"
[ "$status" -eq 1 ] || fail "an erase on a full disk exited $status"
contains "$err" "the SRAM backup failed: cannot write the backup in $folder: File too large" \
  "an erase on a full disk"
case "$out" in *"Erasing..."*) fail "the erase started on a full disk" ;; esac
[ "$(sums)" = "$before" ] || fail "the cartridge changed on a full disk"
[ "$(entries)" -eq "$count" ] || fail "an index entry for a failed backup"
ls -A "$folder" | grep -q '\.tmp$' && fail "a temporary file left by a failed backup"

# A ROM backup whose read fails stops the write before the erase.
expect 1 "${emu[@]}" --fault timeout@5 write --backup-rom "$work/image.bin"
contains "$err" "the ROM backup failed" "a ROM backup whose read fails"
case "$out" in *"Erasing..."*) fail "erased after a failed ROM backup" ;; esac
[ "$(sums)" = "$before" ] || fail "the cartridge changed after a failed ROM backup"

# An index that cannot be read: said, kept aside, and a new one started; no backup file lost.
files_before="$(ls "$folder" | grep -c -v '^index')"
echo '{"version": 1, "backups": [' >"$folder/index.json"
expect 1 "$cli" backups
contains "$err" "cannot be read" "backups with an unreadable index"
expect 0 "${emu[@]}" erase --sram
contains "$out" "The backup index could not be read: it is kept as $folder/index.json.corrupt-1" \
  "a backup with an unreadable index"
[ "$(entries)" -eq 1 ] || fail "the new index holds $(entries) entries"
[ "$(ls "$folder" | grep -c -v '^index')" -eq $((files_before + 1)) ] || fail "backup files were lost"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all backup checks passed"
