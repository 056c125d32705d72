#!/usr/bin/env bash
# Starts orvane under Xvfb on an emulated cartridge, clicks Detect and Read (8192 bytes, the save
# dialog keeping its proposed name), and saves a picture of the window.
#   tools/screenshot.sh [ORVANE_BINARY] [OUTPUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${1:-build/release/app/orvane}"
output="${2:-docs/screenshot.png}"
source tools/screenshot-session.sh
require_tools Xvfb xdotool xdpyinfo import
start_display

mkdir -p "$work/home" "$(dirname "$output")"
(cd "$work/home" && HOME="$work/home" ORVANE_EMULATOR="$work/cartridge" QT_QPA_PLATFORM=xcb \
  exec "$OLDPWD/$binary") &
app=$!
await_window 100
sleep 0.5

# Click Detect, then Read, and accept the file name the save dialog proposes.
window_geometry
click 56 104 1               # Detect
click 160 104 1              # Read
xdotool key Return           # the save dialog: keep the proposed name
sleep 1.5
import -window "$window" "$output"
[ -s "$work/home/ORVANE DEMO CART.vb" ] || echo "screenshot: the dump file is missing" >&2
echo "screenshot: $output"
