#!/usr/bin/env bash
# The daily loop: builds the dev preset (Debug, ASan and UBSan) and runs the fast tests, all but
# the package, fuzz, memcheck and Wine ones (the quick test preset). Arguments go to ctest, as
# in tools/quick.sh -R Dump.
# Usage: tools/quick.sh [CTEST_ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/dev/CMakeCache.txt ] || cmake --preset dev
cmake --build --preset dev -j "${ORVANE_JOBS:-6}"
ctest --preset quick "$@"
