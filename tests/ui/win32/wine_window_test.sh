#!/usr/bin/env bash
# Runs a Windows window program under Wine on a virtual display of its own. Debian's Wine does
# not load the fonts of fonts-wine: they are copied into the prefix first, else every face falls
# back to a wider one and the captions are cut.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
"$root/tools/wine-run.sh" cmd /c exit >/dev/null  # makes the prefix on first use
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf ms_sans_serif.ttf sserife.fon; do
  [ -f "$fonts/$font" ] || cp "/usr/share/wine/fonts/$font" "$fonts/"
done
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/tools/wine-run.sh" "$@"
