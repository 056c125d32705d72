#!/usr/bin/env bash
# cli_test.sh's --emulate end-to-end cases with every orvane-cli run under valgrind memcheck:
# any memory error or definite/indirect leak in any run fails the test. Memcheck's reports go
# to log files of their own, so the cases see the program's stdout and stderr unchanged.
# Usage: valgrind_test.sh CLI_TEST CLI   (CLI: a build without sanitizers)
set -uo pipefail
cli_test="$1"
cli="$(realpath "$2")"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
"$cli_test" valgrind -q --error-exitcode=99 --leak-check=full \
  --errors-for-leak-kinds=definite,indirect --log-file="$logs/memcheck.%p" "$cli"
status=$?
runs=$(find "$logs" -name 'memcheck.*' | wc -l)
reported=$(find "$logs" -name 'memcheck.*' -size +0 | wc -l)
for log in $(find "$logs" -name 'memcheck.*' -size +0); do
  echo "--- $log"
  cat "$log"
done
echo "memcheck: $runs runs of orvane-cli, $reported with a report"
[ "$status" -eq 0 ] && [ "$runs" -gt 0 ] && [ "$reported" -eq 0 ]
