#!/usr/bin/env bash
# Prints the files the install rules lay out, relative to the prefix, one a line.
# Usage: expected_files.sh WINDOW UDEV_RULE   (each 1 when the build has it, else 0)
set -euo pipefail
echo bin/orvane-cli
echo share/man/man1/orvane-cli.1.gz
if [ "$1" = 1 ]; then
  echo bin/orvane
  echo share/man/man1/orvane.1.gz
  echo share/applications/orvane.desktop
  echo share/metainfo/orvane.metainfo.xml
  echo share/icons/hicolor/scalable/apps/orvane.svg
  for size in 16 24 32 48 64 128 256; do
    echo "share/icons/hicolor/${size}x${size}/apps/orvane.png"
  done
fi
if [ "$2" = 1 ]; then
  echo lib/udev/rules.d/60-orvane.rules
fi
