#!/usr/bin/env bash
# Installs the build into a scratch prefix with `cmake --install` and checks the tree it lays
# out: the programs run from there, the man pages read, each icon has its size, and nothing
# is installed beyond the expected files.
# Usage: install_tree_test.sh BUILD_DIR WINDOW UDEV_RULE
set -uo pipefail
here="$(dirname "$0")"
build="$1"
window="$2"
udev_rule="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/usr"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; exit 1; }

"$here/expected_files.sh" "$window" "$udev_rule" | sort >"$work/expected"
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
diff "$work/expected" "$work/installed" >"$work/diff" ||
  fail "the installed tree differs from the expected one (< missing, > unexpected):
$(cat "$work/diff")"

"$prefix/bin/orvane-cli" --emulate "$work/cart" --virtual-clock detect >"$work/detect" 2>&1 ||
  fail "the installed orvane-cli could not detect the emulated programmer: $(cat "$work/detect")"

rule="$prefix/lib/udev/rules.d/60-orvane.rules"
if [ "$udev_rule" = 1 ]; then
  # Access for the user at the seat, never a mode that opens the device to everyone.
  grep -q 'ATTR{idVendor}=="03eb", ATTR{idProduct}=="0004", TAG+="uaccess"' "$rule" ||
    fail "$rule does not give the seat's user access to 03EB:0004"
  grep -q 'MODE' "$rule" && fail "$rule sets a device mode"
fi

for page in "$prefix"/share/man/man1/*.1.gz; do
  name="$(basename "$page" .1.gz)"
  zcat "$page" | grep -q "^\.TH ${name^^} 1 .*Orvane [0-9]" || fail "$page has no title line with the version"
  zcat "$page" | grep -q "@PROJECT_VERSION@" && fail "$page was not configured"
done

for icon in "$prefix"/share/icons/hicolor/*x*/apps/orvane.png; do
  [ -e "$icon" ] || continue
  size="$(basename "$(dirname "$(dirname "$icon")")")"
  file -b "$icon" | grep -q "^PNG image data, ${size/x/ x }," ||
    fail "$icon is not a $size PNG: $(file -b "$icon")"
done

finish "the install tree holds $(wc -l <"$work/installed") expected files"
