#!/usr/bin/env bash
# Starts orvane.exe under Wine on Xvfb on an emulated cartridge, clicks Detect and Read (8192
# bytes, the save dialog keeping its proposed name), and saves a picture of the window.
#   tools/screenshot-windows.sh [ORVANE_EXE] [OUTPUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$(realpath "${1:-build/windows/app/win32/orvane.exe}")"
output="${2:-docs/screenshot-windows.png}"
source tools/screenshot-session.sh
require_tools Xvfb xdotool xdpyinfo import wine
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
tools/wine-run.sh cmd /c exit >/dev/null
tools/wine-fonts.sh
start_display

mkdir -p "$(dirname "$output")"
(cd "$work" && ORVANE_EMULATOR="$work/cartridge" exec wine "$binary") \
  >/dev/null 2>&1 &
app=$!
await_window 200
sleep 1

# Click Detect, then Read, and accept the file name the save dialog proposes.
window_geometry
click 56 104 1.5             # Detect
click 160 104 1.5            # Read
# The save dialog: the proposed name, in the work folder (the dialog opens in the folder used
# last). With no window manager, the dialog takes the keys only once it is given the focus.
dialog="$(xdotool search --name '^Save As$' 2>/dev/null | head -n 1)"
[ -n "$dialog" ] || { echo "screenshot: the save dialog did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$dialog" key ctrl+a
xdotool type --delay 20 "Z:${work//\//\\}\\ORVANE DEMO CART.vb"
xdotool key Return
sleep 3
# From the screen: what Wine has painted there, the window's own picture may lag behind it.
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"
[ -s "$work/ORVANE DEMO CART.vb" ] || echo "screenshot: the dump file is missing" >&2
echo "screenshot: $output"
