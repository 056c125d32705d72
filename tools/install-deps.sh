#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing.
# Usage: install-deps.sh [--run] [PACKAGE...]
#   --run: only what building and running the programs needs (run.sh); without it, also what
#   the tests, the benchmarks, fuzzing, memcheck and the package checks need (test.sh).
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -euo pipefail

# Building orvane and orvane-cli, and running them (the window needs a font).
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev fonts-dejavu-core
  libusb-1.0-0-dev
  libcli11-dev nlohmann-json3-dev
  zlib1g-dev libssl-dev
  libpng-dev
)
# The run set is installed without the packages they recommend (a desktop's themes, systemd,
# image codecs): the programs need none of them.
recommends=()
if [ "${1:-}" = --run ]; then
  shift
  recommends=(--no-install-recommends)
else
  packages+=(
    googletest libgtest-dev libgmock-dev
    umockdev libumockdev-dev libglib2.0-dev
    libbenchmark-dev valgrind
    clang-14 libclang-rt-14-dev clang-format-14
    xvfb xauth imagemagick xdotool x11-utils
    python3 locales
    dpkg-dev desktop-file-utils appstream librsvg2-bin libxml2-utils groff-base bsdextrautils
    man-db file
    tshark
    qemu-system-x86 cpio
  )
fi
packages+=("$@")

# Installed: configured, or configured with a trigger of it still to run, as while another
# apt-get on the machine installs something that uses it (a man page, a desktop entry).
missing=()
for package in "${packages[@]}"; do
  case "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" in
    ?[itW]*) ;;
    *) missing+=("$package") ;;
  esac
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${recommends[*]} ${missing[*]}" >&2
  exit 1
fi
# Another apt-get at work on the machine is waited for: apt-get itself waits for dpkg's lock,
# not for the package lists' or the downloads', so a command stopped by one of those is retried.
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
apt_get() {
  local attempt
  for attempt in $(seq 60); do
    apt-get -o DPkg::Lock::Timeout=300 "$@" 2>"$errors" && { cat "$errors" >&2; return 0; }
    cat "$errors" >&2
    grep -q "Could not get lock" "$errors" || return 1
    echo "install-deps: waiting for another apt-get (attempt $attempt)" >&2
    sleep 5
  done
  return 1
}
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# tshark's package asks whether users other than root may capture: they need not (the tests
# only read capture files), and the question must not stop an unattended install.
echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
apt_get update -qq
apt_get install -y -qq "${recommends[@]}" "${missing[@]}"
