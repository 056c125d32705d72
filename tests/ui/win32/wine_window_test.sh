#!/usr/bin/env bash
# Runs a Windows window program under Wine on a virtual display of its own, with the window's
# fonts in the prefix.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
"$root/tools/wine-run.sh" cmd /c exit >/dev/null  # makes the prefix on first use
"$root/tools/wine-fonts.sh"
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tools/wine-run.sh" "$@"
