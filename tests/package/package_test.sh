#!/usr/bin/env bash
# Builds the release preset and its Debian package, installs the package into this machine with
# apt-get, runs what it installed, then purges it and checks that nothing of it is left.
# Needs root; exits 77 (skipped) otherwise. The machine is left without the package on every
# way out.
# Usage: package_test.sh SOURCE_DIR WINDOW UDEV_RULE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$1"
window="$2"
udev_rule="$3"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the package test installs a .deb into this machine with apt-get and needs root"
  exit 77
fi
# One package test at a time on this machine (two work trees' test runs would install and purge
# the same package under each other): a lock on dpkg's folder, which leaves no file behind.
exec {machine_lock}</var/lib/dpkg
flock -w 1200 "$machine_lock" ||
  { echo "FAIL: another package test held this machine for 20 minutes"; exit 1; }
# What dpkg knows of the package: empty or "not-installed" when it is not on the machine.
state() { dpkg-query -W -f='${db:Status-Status}' orvane 2>/dev/null; }
present() { [ -n "$(state)" ] && [ "$(state)" != not-installed ]; }
if present; then
  echo "FAIL: a package orvane is on this machine already ($(state)); remove it first: apt-get purge orvane"
  exit 1
fi

work="$(mktemp -d)"
chmod 755 "$work"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
# Another apt-get at work on the machine (an install of build packages) is waited for: dpkg's
# lock with a timeout, and a download folder of this test's own, as apt-get does not wait for
# the shared one (/var/cache/apt/archives) while another apt-get downloads into it.
mkdir -p "$work/archives/partial"
apt=(apt-get -y -qq -o DPkg::Lock::Timeout=300 -o "Dir::Cache::Archives=$work/archives/")
purge() { "${apt[@]}" "$@" purge orvane >"$work/purge.log" 2>&1; }
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  if present; then
    purge || cat "$work/purge.log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive

# The package, from the release preset. Its own folder: the tests are left out of this build,
# and build/release keeps them.
build="$source_dir/build/package"
rm -f "$build"/orvane_*.deb
# The machine is shared: at most eight compilers at once.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(($(nproc) < 8 ? $(nproc) : 8))}"
if ! { (cd "$source_dir" && cmake --preset release -B "$build" -DORVANE_BUILD_TESTS=OFF) &&
  cmake --build "$build" --parallel "$jobs" && (cd "$build" && cpack -G DEB); } >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  echo "FAIL: the package was not built"
  exit 1
fi
deb="$(ls "$build"/orvane_*.deb)"
echo "built $(basename "$deb")"

# Its fields: the project's version, computed dependencies.
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] ||
  fail "the package's version is $(dpkg-deb -f "$deb" Version), not $version-1"
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q "libc6 (>=" <<<"$depends" || fail "the dependencies were not computed: '$depends'"
[ "$window" = 1 ] && ! grep -q "libqt6widgets6" <<<"$depends" && fail "no Qt in the dependencies: '$depends'"

# Every expected file is in the package, below /usr.
dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./||' >"$work/contents"
while read -r file; do
  grep -qx "usr/$file" "$work/contents" || fail "the package lacks /usr/$file"
done < <("$here/expected_files.sh" "$window" "$udev_rule")

# Installed as users do, with a udevadm that fails as it does in a container: the maintainer
# scripts call it and go on. apt-get sets dpkg's PATH itself, from DPkg::Path.
mkdir -p "$work/fake-bin"
printf '#!/bin/sh\necho "$*" >>%s\nexit 1\n' "$work/udevadm.calls" >"$work/fake-bin/udevadm"
chmod +x "$work/fake-bin/udevadm"
with_fake_udevadm=(-o "DPkg::Path=$work/fake-bin:/usr/sbin:/usr/bin:/sbin:/bin")
# The machine that built the package has every library it depends on: apt-get installs the
# package alone, and its purge then leaves the machine as it was. Anything more (a dependency
# dpkg-shlibdeps found outside the build's packages, an upgrade) is refused before it is done.
"${apt[@]}" -s install "$deb" >"$work/plan" 2>&1 ||
  { cat "$work/plan"; echo "FAIL: apt-get cannot install $deb"; exit 1; }
if grep '^Inst ' "$work/plan" | grep -qv '^Inst orvane '; then
  echo "FAIL: apt-get would install or upgrade more than orvane on this machine:"
  grep '^Inst ' "$work/plan"
  exit 1
fi
"${apt[@]}" "${with_fake_udevadm[@]}" install "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: apt-get install failed"; exit 1; }
grep -q "^control --reload-rules" "$work/udevadm.calls" 2>/dev/null || fail "postinst did not reload the udev rules"
grep -q "^trigger .*idVendor=03eb" "$work/udevadm.calls" 2>/dev/null || fail "postinst did not trigger the programmer"
dpkg -L orvane >"$work/listing"

# The installed programs.
out="$(cd "$work" && /usr/bin/orvane-cli --emulate "$work/cart" --virtual-clock detect 2>&1)" ||
  fail "the installed orvane-cli failed: $out"
grep -qx "Orvane is present!" <<<"$out" || fail "the installed orvane-cli did not find the emulated programmer: $out"
[ "$(man -w orvane-cli 2>/dev/null)" = /usr/share/man/man1/orvane-cli.1.gz ] || fail "man does not find orvane-cli(1)"
if [ "$window" = 1 ]; then
  "$here/window_run.sh" /usr/bin/orvane "$work/window-cart" || fail "the installed orvane did not run and close cleanly"
  "$here/validate_desktop_files.sh" /usr/share/applications/orvane.desktop \
    /usr/share/metainfo/orvane.metainfo.xml || fail "the installed desktop entry or metainfo is invalid"
fi

# Purged, nothing of it is left: no file, no folder that no other package holds.
: >"$work/udevadm.calls"
purge "${with_fake_udevadm[@]}" || { cat "$work/purge.log"; fail "apt-get purge failed"; }
grep -q "^control --reload-rules" "$work/udevadm.calls" || fail "postrm did not reload the udev rules"
present && fail "dpkg still holds orvane: $(state)"
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg -S "$path" >/dev/null 2>&1 || fail "the folder $path is left"
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "$path is left"
  fi
done <"$work/listing"

finish "the package installed, ran and was removed without a trace ($(grep -c . "$work/listing") paths)"
