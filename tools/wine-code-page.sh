#!/usr/bin/env bash
# Measures what orvane-cli.exe's manifest (its UTF-8 active code page) changes under Wine: a
# small program built with and without it reports the code page, the narrow argv, and which
# narrow file calls make "カート" under its own name. The program itself does not rely on it
# (its file names go through the wide calls); this shows why.
# Usage: tools/wine-code-page.sh   (needs mingw-w64 and Wine, as the windows preset does)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

cat >"$work/probe.cpp" <<'CPP'
#include <windows.h>
#include <sys/stat.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
int main(int argc, char** argv) {
  std::printf("GetACP: %u\n", GetACP());
  std::string bytes;
  for (const char* p = argc > 1 ? argv[1] : ""; *p; ++p) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*p));
    bytes += hex;
  }
  std::printf("argv[1] bytes: %s\n", bytes.c_str());
  const std::string name = "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x88";  // in UTF-8
  if (std::FILE* file = std::fopen((name + "-fopen").c_str(), "wb"))
    std::fclose(file);
  std::ofstream((name + "-ofstream").c_str()) << "x";
  CreateDirectoryA((name + "-CreateDirectoryA").c_str(), nullptr);
  std::filesystem::create_directory(std::filesystem::path(name + "-filesystem-path"));
  return 0;
}
CPP
echo '1 24 "orvane-cli.manifest"' >"$work/manifest.rc"
cp "$root/cli/orvane-cli.manifest" "$work/"
x86_64-w64-mingw32-windres -I "$work" "$work/manifest.rc" -O coff -o "$work/manifest.o"
cxx=(x86_64-w64-mingw32-g++-posix -std=c++20 -static -O1)
"${cxx[@]}" "$work/probe.cpp" -o "$work/without.exe"
"${cxx[@]}" "$work/probe.cpp" "$work/manifest.o" -o "$work/with.exe"

for variant in without with; do
  mkdir "$work/$variant"
  echo "== $variant the manifest (argv[1] is カート, e3 82 ab e3 83 bc e3 83 88 in UTF-8)"
  (cd "$work/$variant" && "$root/tools/wine-run.sh" "../$variant.exe" カート)
  echo "files made:"
  ls "$work/$variant" | sed 's/^/  /'
done
