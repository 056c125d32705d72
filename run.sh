#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs Orvane on an emulated cartridge
# kept in build/cartridge (a real programmer is used by the program itself when run without it).
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake --preset release
cmake --build --preset release
cartridge="build/cartridge"
build/release/cli/orvane-cli --emulate "$cartridge" detect
