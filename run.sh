#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs Orvane on an emulated cartridge
# kept in build/cartridge (a real programmer is used by the program itself when run without it).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset release
cmake --build --preset release
cartridge="build/cartridge"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ORVANE_EMULATOR="$cartridge" exec build/release/app/orvane
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so not the window:" \
  "the terminal front end's Detect and Read instead." >&2
build/release/cli/orvane-cli --emulate "$cartridge" detect
build/release/cli/orvane-cli --emulate "$cartridge" read -o "build/dump.vb"
