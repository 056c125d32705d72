#!/usr/bin/env bash
# Draws the window's pictures (ImageMagick): a stylised cartridge, our own design, as the
# 75 x 77 picture beside the controls and as the 32 x 32 program icon. Run from the top folder;
# the results are committed under ui/images/.
set -euo pipefail
cd "$(dirname "$0")/.."
out=ui/images

# The cartridge: a dark shell with a notch, a coloured label with stripes, gold contacts.
convert -size 75x77 xc:'#f0f0f0' \
  -fill '#3a3f4b' -stroke '#1d2027' -strokewidth 1 -draw 'roundrectangle 10,4 64,70 6,6' \
  -fill '#f0f0f0' -stroke '#1d2027' -draw 'rectangle 30,4 44,9' \
  -fill '#2a7fd4' -stroke '#15406b' -draw 'roundrectangle 16,14 58,46 3,3' \
  -stroke none -fill '#ffffff' -draw 'rectangle 20,20 54,23' \
  -fill '#9fd0ff' -draw 'rectangle 20,28 48,30' -draw 'rectangle 20,34 42,36' \
  -fill '#e8b84a' -draw 'rectangle 16,58 19,70' -draw 'rectangle 23,58 26,70' \
  -draw 'rectangle 30,58 33,70' -draw 'rectangle 37,58 40,70' -draw 'rectangle 44,58 47,70' \
  -draw 'rectangle 51,58 54,70' \
  -depth 8 -type TrueColor -define png:color-type=2 "$out/cartridge.png"

# The icon: the same cartridge in 16 colours on a transparent ground.
convert -size 32x32 xc:none \
  -fill '#3a3f4b' -stroke '#1d2027' -strokewidth 1 -draw 'roundrectangle 4,1 27,30 3,3' \
  -fill '#2a7fd4' -stroke none -draw 'rectangle 8,5 23,17' \
  -fill '#ffffff' -draw 'rectangle 10,8 21,9' \
  -fill '#e8b84a' -draw 'rectangle 7,24 9,30' -draw 'rectangle 12,24 14,30' \
  -draw 'rectangle 17,24 19,30' -draw 'rectangle 22,24 24,30' \
  -depth 8 -colors 16 "$out/orvane.png"
