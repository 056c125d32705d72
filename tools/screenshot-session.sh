# The screenshot scripts' common part, sourced by tools/screenshot.sh and
# tools/screenshot-windows.sh: a display of its own (Xvfb), a work folder removed at the end,
# the window found by its caption, and clicks at client coordinates.

# require_tools TOOL...: stops when one is missing.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
  done
}

work="$(mktemp -d)"
cleanup() {
  [ -n "${app:-}" ] && kill "$app" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# start_display: an Xvfb display of its own, waited for; sets DISPLAY.
start_display() {
  local display=":$((90 + RANDOM % 200))"
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# await_window TENTHS: waits up to TENTHS tenths of a second for the window captioned "Orvane";
# sets window.
await_window() {
  window=""
  for _ in $(seq "$1"); do
    window="$(xdotool search --name '^Orvane$' 2>/dev/null | head -n 1)" && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }
}

# window_geometry: X, Y, WIDTH, HEIGHT of the window, and top, where its 333-pixel client area
# starts below what the window has above it (the menu bar, and a caption where it draws one).
window_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  top=$((HEIGHT - 333))
}

# click X Y SECONDS: a click at client coordinates, then a pause for the window to answer.
click() {
  xdotool mousemove --window "$window" "$1" "$((top + $2))" click 1
  sleep "$3"
}
