#!/usr/bin/env bash
# Installs what building and running the programs needs when it is missing, builds them alone
# (the run preset: release, no tests, no benchmarks) and runs Orvane on an emulated cartridge
# kept in build/cartridge (a real programmer is used by the program itself when run without it).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh --run
cmake --preset run
cmake --build --preset run
cartridge="build/cartridge"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  ORVANE_EMULATOR="$cartridge" exec build/run/app/orvane
fi
echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are empty), so not the window:" \
  "the terminal front end's Detect and Read instead." >&2
build/run/cli/orvane-cli --emulate "$cartridge" detect
build/run/cli/orvane-cli --emulate "$cartridge" read -o "build/dump.vb"
