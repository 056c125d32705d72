#!/usr/bin/env bash
# Validates a desktop entry and an AppStream metainfo file as software centres read them; any
# complaint of either validator fails. The component id is the desktop file's name, "orvane",
# as the project has no domain to build a reverse-DNS id from: that one remark is let through.
# Usage: validate_desktop_files.sh DESKTOP_ENTRY METAINFO
set -uo pipefail
failures=0

if ! report="$(desktop-file-validate "$1" 2>&1)" || [ -n "$report" ]; then
  echo "FAIL: desktop-file-validate $1:"
  echo "$report"
  failures=$((failures + 1))
fi
if ! report="$(appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$2" 2>&1)"; then
  echo "FAIL: appstreamcli validate $2:"
  echo "$report"
  failures=$((failures + 1))
fi
exit "$failures"
