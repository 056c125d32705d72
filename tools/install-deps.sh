#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing.
# As root it runs apt-get; otherwise it prints the exact command and fails.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev fonts-dejavu-core
  libusb-1.0-0-dev
  googletest libgtest-dev libgmock-dev
  libcli11-dev
  umockdev libumockdev-dev libglib2.0-dev
  libbenchmark-dev valgrind
  clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick xdotool x11-utils
  zlib1g-dev libssl-dev libz-mingw-w64-dev
  python3
  dpkg-dev desktop-file-utils appstream librsvg2-bin libxml2-utils groff-base bsdextrautils man-db file
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}"
