#!/usr/bin/env bash
# Installs what is missing, builds the dev preset (Debug, ASan and UBSan) and runs every test (the
# fault matrix and the bad-input tables among them); fuzzes each libFuzzer target for 30 s; runs
# the CLI's end-to-end cases under valgrind memcheck on the release build, and the cases against
# the gadget through the kernel in a QEMU guest; then cross-builds the
# windows preset (mingw-w64) and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine wine64 fonts-wine xvfb nsis unzip
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

# Fuzzing: each libFuzzer target for 30 s, side by side (clang-14, ASan, UBSan); a finding fails.
tools/fuzz.sh 30

# The CLI's --emulate end-to-end cases under valgrind memcheck (a build without sanitizers), with
# warnings as errors, as in the dev build.
cmake --preset release -DORVANE_WARNINGS_AS_ERRORS=ON
cmake --build --preset release
ctest --preset release -L memcheck

# orvane-cli, unmodified, against the emulated programmer as a real USB device (the gadget) in a
# QEMU guest, through the kernel's USB stack (tools/kernel-usb.sh); skipped, saying why, where no
# guest can be booted.
kernel_usb_started=$SECONDS
ctest --preset release -L kernel-usb
grep -h "^kernel-usb: " build/release/Testing/Temporary/LastTest.log | tail -1 || true
echo "test.sh: the kernel USB guest took $((SECONDS - kernel_usb_started)) s"

# Windows: a Wine prefix of the build's own, no dialogs, no debug output. One persistent
# wineserver for the whole run, so that each test does not wait for a new one; it is ended
# with everything it started when the script ends.
export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -k >/dev/null 2>&1 || true  # one left from an earlier run would not persist
wineserver -p >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
tools/wine-run.sh cmd /c exit  # makes the prefix on first use
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
