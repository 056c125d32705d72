#!/usr/bin/env bash
# Copies the faces the window uses from fonts-wine into the Wine prefix's Fonts folder. Debian's
# Wine does not load its own font files: without them every face falls back to a wider one and
# the window's captions are cut.
set -euo pipefail
fonts="${WINEPREFIX:?}/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf ms_sans_serif.ttf sserife.fon; do
  [ -f "$fonts/$font" ] || cp "/usr/share/wine/fonts/$font" "$fonts/"
done
