# shellcheck shell=bash
# Sourced by the package tests: fail records a failed check and goes on; finish ends the test
# with the count of failures, or with SUMMARY when every check passed.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "$1"
  exit 0
}
