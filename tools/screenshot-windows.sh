#!/usr/bin/env bash
# Starts orvane.exe under Wine on Xvfb on an emulated cartridge, clicks Detect and Read (8192
# bytes, the save dialog keeping its proposed name), and saves a picture of the window.
#   tools/screenshot-windows.sh [ORVANE_EXE] [OUTPUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
binary="$(realpath "${1:-build/windows/app/win32/orvane.exe}")"
output="${2:-docs/screenshot-windows.png}"
for tool in Xvfb xdotool xdpyinfo import wine; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
tools/wine-run.sh cmd /c exit >/dev/null
tools/wine-fonts.sh
work="$(mktemp -d)"
display=":$((190 + RANDOM % 100))"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$(dirname "$output")"
(cd "$work" && ORVANE_EMULATOR="$work/cartridge" exec wine "$binary") \
  >/dev/null 2>&1 &
app=$!
window=""
for _ in $(seq 200); do
  window="$(xdotool search --name '^Orvane$' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 1

# Click Detect, then Read, and accept the file name the save dialog proposes. The controls'
# places are the window's own: the caption and menu bar are what it has above its 333-pixel
# client area.
eval "$(xdotool getwindowgeometry --shell "$window")"
top=$((HEIGHT - 333))
click() {
  xdotool mousemove --window "$window" "$1" "$((top + $2))" click 1
  sleep 1.5
}
click 56 104                 # Detect
click 160 104                # Read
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
