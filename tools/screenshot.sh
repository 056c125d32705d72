#!/usr/bin/env bash
# Starts orvane under Xvfb on an emulated cartridge, clicks Detect and Read (8192 bytes, the save
# dialog keeping its proposed name), and saves a picture of the window.
#   tools/screenshot.sh [ORVANE_BINARY] [OUTPUT_PNG]
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${1:-build/release/app/orvane}"
output="${2:-docs/screenshot.png}"
for tool in Xvfb xdotool xdpyinfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
work="$(mktemp -d)"
display=":$((90 + RANDOM % 100))"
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

mkdir -p "$work/home" "$(dirname "$output")"
(cd "$work/home" && HOME="$work/home" ORVANE_EMULATOR="$work/cartridge" QT_QPA_PLATFORM=xcb \
  exec "$OLDPWD/$binary") &
app=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^Orvane$' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
sleep 0.5

# Click Detect, then Read, and accept the file name the save dialog proposes. The controls'
# places are the window's own: the menu bar is what the window has above its 333-pixel client.
eval "$(xdotool getwindowgeometry --shell "$window")"
menu_bar=$((HEIGHT - 333))
click() {
  xdotool mousemove --window "$window" "$1" "$((menu_bar + $2))" click 1
  sleep 1
}
click 56 104                 # Detect
click 160 104                # Read
xdotool key Return           # the save dialog: keep the proposed name
sleep 1.5
import -window "$window" "$output"
[ -s "$work/home/ORVANE DEMO CART.vb" ] || echo "screenshot: the dump file is missing" >&2
echo "screenshot: $output"
