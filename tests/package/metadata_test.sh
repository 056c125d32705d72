#!/usr/bin/env bash
# Checks the desktop entry and the metainfo in the source: both validate, they name one another,
# the program and the icon, and the metainfo's newest release is the project's version.
# Usage: metadata_test.sh PACKAGING_DIR PROJECT_VERSION
set -uo pipefail
dir="$1"
version="$2"
desktop="$dir/orvane.desktop"
metainfo="$dir/orvane.metainfo.xml"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

"$(dirname "$0")/validate_desktop_files.sh" "$desktop" "$metainfo" || fail "validation"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = orvane ] || fail "the desktop entry starts '$(key Exec)', not orvane"
[ "$(key Icon)" = orvane ] || fail "the desktop entry's icon is '$(key Icon)', not orvane"
[ -f "$dir/orvane.svg" ] || fail "no orvane.svg beside the desktop entry"

xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
[ "$(xpath 'string(/component/launchable[@type="desktop-id"])')" = orvane.desktop ] ||
  fail "the metainfo does not launch orvane.desktop"
[ "$(xpath 'string(/component/id)')" = orvane ] || fail "the metainfo's id is not orvane"
newest="$(xpath 'string(/component/releases/release[1]/@version)')"
[ "$newest" = "$version" ] ||
  fail "the metainfo's newest release is '$newest', the project's version is $version"

finish "desktop entry and metainfo are valid"
