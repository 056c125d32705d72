#!/usr/bin/env bash
# Remakes docs/block-map.png from a real run: the emulated programmer holds a file written to
# it, then the cartridge is worn in known places (an erased sector, flipped bits, a worn
# region, a bit stuck low) and `orvane-cli verify --map` draws what it finds.
# Usage: tools/block-map-picture.sh [CLI] (default build/release/cli/orvane-cli)
set -euo pipefail
cd "$(dirname "$0")/.."
cli="${1:-build/release/cli/orvane-cli}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 -c '
import random, sys
random.seed(15)
sys.stdout.buffer.write(bytes(random.randrange(255) for _ in range(8 * 1024 * 1024)))' \
  >"$work/game.vb"
"$cli" --emulate "$work/cart" --virtual-clock write "$work/game.vb" >/dev/null
python3 - "$work/cart/rom.bin" <<'PY'
import random, sys
path = sys.argv[1]
rom = bytearray(open(path, "rb").read())
random.seed(7)
rom[0x180000:0x190000] = b"\xff" * 0x10000  # a 64 KiB sector left erased
for block in (3, 700, 1500, 2222, 3900):  # single flipped bits
    rom[block * 2048 + random.randrange(2048)] ^= 0x10
for k in range(12):  # a worn row in one block
    rom[1000 * 2048 + 100 + k] ^= 0x01
for block in range(2600, 2610):  # a worn region
    for k in range(0, 2048, 3):
        rom[block * 2048 + k] ^= 0x80
for block in range(3200, 3264):  # bit 3 stuck low over a row of blocks
    for k in range(0, 2048, 97):
        rom[block * 2048 + k] &= 0xF7
open(path, "wb").write(rom)
PY
"$cli" --emulate "$work/cart" --virtual-clock verify --map docs/block-map.png "$work/game.vb" || true
