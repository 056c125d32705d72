#!/usr/bin/env bash
# Checks tools/wine-run.sh on a prefix of its own, made the way test.sh makes one: with a
# persistent wineserver, whose services outlive each program. The first run makes the prefix;
# the runs after it must not wait for anything those services keep open.
# wine_run_test.sh WINE_RUN
set -uo pipefail
wine_run="$1"
work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT
failures=0

"$wine_run" cmd /c exit 3
status=$?
[ "$status" -eq 3 ] || { echo "FAIL: the run that made the prefix exited $status, not 3"; failures=$((failures + 1)); }

# The lock that lets one run make the prefix is free again, though Wine's services still run.
locks=("$WINEPREFIX".*lock)
[ -e "${locks[0]}" ] || { echo "FAIL: no lock file beside $WINEPREFIX"; failures=$((failures + 1)); }
for lock in "${locks[@]}"; do
  if [ -e "$lock" ] && ! flock -n "$lock" true; then
    echo "FAIL: $lock is still held after the prefix was made"
    failures=$((failures + 1))
  fi
done

# The next run, at once (the wineserver may not have saved the registry yet). The limit only
# keeps a hang from stopping the test run.
timeout 120 "$wine_run" cmd /c echo second
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the second run exited $status"; failures=$((failures + 1)); }
exit $((failures > 0))
