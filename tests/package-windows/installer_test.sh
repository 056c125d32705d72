#!/usr/bin/env bash
# Builds the Windows installer and the zip with cpack, then installs and uninstalls silently
# under Wine, in a prefix of this test's own, the ways users do: checks what landed (files,
# the programs list's entry, the Start menu, PATH), runs the installed CLI, and after the
# uninstaller has finished checks that nothing of Orvane is left. The installer's exit status
# proves little (a stub that cannot run under a 64-bit Wine also exits 0): what landed does.
# installer_test.sh SOURCE_DIR BUILD_DIR WORK_DIR VERSION WINDOW(0|1)
set -uo pipefail
source_dir="$1"
build_dir="$2"
work="$3"
version="$4"
window="$5"
wine_run="$source_dir/tools/wine-run.sh"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

command -v makensis >/dev/null || { echo "FAIL: makensis not found: install nsis (tools/install-deps.sh)"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all LC_ALL=C.UTF-8
# No Mono or Gecko dialogs, and no desktop entries for the Start menu's shortcuts in $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The prefix's wineserver is not persistent: `wineserver -w` returns once every program of the
# prefix has ended, the uninstaller's temporary copy among them, and the registry is saved.
trap 'wineserver -k >/dev/null 2>&1' EXIT

# Both packages, from the build's install rules. With SOURCE_DATE_EPOCH strip gives the same
# program each time (else it stamps the PE header with the time): the two hold the same files.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)}"
packages="$work/packages"
for generator in NSIS ZIP; do
  cpack --config "$build_dir/CPackConfig.cmake" -G "$generator" -B "$packages" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack -G $generator"; exit 1; }
done
installer="$packages/orvane-$version-win64.exe"
zip="$packages/orvane-$version-win64.zip"
[ -f "$installer" ] && [ -f "$zip" ] || { ls -l "$packages"; echo "FAIL: no installer or zip"; exit 1; }
file -b "$installer" | grep -q '^PE32+ .*x86-64' || fail "the installer is not a 64-bit program: $(file -b "$installer")"

programs="bin/orvane-cli.exe"
[ "$window" = 1 ] && programs+=$'\n'"bin/orvane.exe"
programs="$(sort <<<"$programs")"

# The zip: one folder holding the programs, as the installer lays them out.
top="orvane-$version-win64"
got="$(unzip -Z1 "$zip" | grep -v '/$' | sort)"
[ "$got" = "$(sed "s|^|$top/|" <<<"$programs")" ] || fail "the zip holds:"$'\n'"$got"
unzip -q "$zip" -d "$work/unzipped" || fail "the zip does not unpack"

"$wine_run" cmd /c exit || { echo "FAIL: no Wine prefix"; exit 1; }
unix_path() { # C:\a\b -> the prefix's drive_c/a/b
  local rest="${1#[Cc]:}"
  printf '%s/drive_c%s' "$WINEPREFIX" "${rest//\\//}"
}
# reg_entry KEY NAME: "=" and the value's data, or "none" where there is no such value (an
# empty value is not none). reg prints in the OEM code page.
reg_entry() {
  local line
  line="$("$wine_run" reg query "$1" /v "$2" 2>/dev/null | iconv -f CP437 -t UTF-8 | grep "^    $2    REG_")" ||
    { printf none; return; }
  printf '=%s' "$(sed "s/^    $2    REG_[A-Z_]*//; s/^    //" <<<"$line")"
}
# reg_value KEY NAME: the value's data; nothing where there is none.
reg_value() {
  local entry
  entry="$(reg_entry "$1" "$2")"
  [ "$entry" = none ] || printf '%s' "${entry#=}"
}
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvane'
system_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
user_env='HKCU\Environment'
start_menu="$(unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')/Orvane"
cart="$work/cart"

# check_installed FOLDER: the files, the programs list's entry and the Start menu.
check_installed() {
  local folder="$1" dir
  dir="$(unix_path "$folder")"
  local files
  files="$(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)"
  [ "$files" = "$(sort <<<"$programs"$'\n'"Uninstall.exe")" ] || fail "$case: installed files:"$'\n'"$files"
  local program
  while read -r program; do
    cmp -s "$dir/$program" "$work/unzipped/$top/$program" || fail "$case: $program differs from the zip's"
  done <<<"$programs"

  local name want
  while IFS='=' read -r name want; do
    [ "$(reg_value "$uninstall_key" "$name")" = "$want" ] ||
      fail "$case: $name is '$(reg_value "$uninstall_key" "$name")', not '$want'"
  done <<EOF
DisplayName=Orvane
DisplayVersion=$version
Publisher=Orvane developers
UninstallString="$folder\\Uninstall.exe"
EOF

  if [ "$window" = 1 ]; then
    local link
    link="$(strings -a "$start_menu/Orvane.lnk" 2>/dev/null)"
    case "$link" in *'\bin\orvane.exe'*) ;; *) fail "$case: no Start menu shortcut to bin\\orvane.exe" ;; esac
  else
    [ ! -e "$start_menu" ] || fail "$case: a Start menu folder without the window: $(ls "$start_menu")"
  fi
}

# check_programs FOLDER PATH_KEY: the installed CLI runs; by name only where PATH has it.
check_programs() {
  local cli="$1\\bin\\orvane-cli.exe" out
  out="$("$wine_run" "$cli" --help 2>&1)" || fail "$case: orvane-cli --help failed"
  case "$out" in *detect*) ;; *) fail "$case: --help does not list detect: $out" ;; esac
  out="$("$wine_run" "$cli" --emulate "$cart" --virtual-clock detect 2>&1)"
  [ "$out" = "$(printf 'Orvane is present!\nROM name: ORVANE DEMO CART')" ] ||
    fail "$case: detect on the emulated programmer printed: $out"
  if [ "$2" = - ]; then
    "$wine_run" cmd /c orvane-cli --help >/dev/null 2>&1 && fail "$case: orvane-cli is on PATH"
  else
    "$wine_run" cmd /c orvane-cli --help >/dev/null 2>&1 || fail "$case: orvane-cli is not on PATH"
  fi
}

# check_path KEY_WITH_FOLDER FOLDER: each PATH as before, the one named with the folder added
# (a PATH that was not there is made).
check_path() {
  local key want got
  for key in "$system_env" "$user_env"; do
    want="${before[$key]}"
    if [ "$key" = "$1" ] && [ "$want" = none ]; then
      want="=$2\\bin"
    elif [ "$key" = "$1" ]; then
      want="$want;$2\\bin"
    fi
    got="$(reg_entry "$key" PATH)"
    [ "$got" = "$want" ] || fail "$case: PATH in $key is '$got', not '$want'"
  done
}

# check_gone FOLDER: after the uninstaller and its temporary copy have ended.
check_gone() {
  local dir left
  dir="$(unix_path "$1")"
  [ ! -e "$dir" ] || fail "$case: left in $1: $(cd "$dir" && find . | tr '\n' ' ')"
  [ ! -e "$start_menu" ] || fail "$case: the Start menu folder is left"
  # Nowhere else either: no file named after it, and of the uninstaller's temporary copy
  # (deleted at the next restart, as on Windows) only its empty folder in Temp (~nsuN.tmp).
  left="$(find "$WINEPREFIX/drive_c" \( -iname '*orvane*' -o -path '*/~nsu*.tmp/*' \) -printf '%P\n')"
  [ -z "$left" ] || fail "$case: left on drive C:"$'\n'"$left"
  check_path - "$1"
  # The registry is on disk now; no key or value names Orvane (or its vendor) any more.
  left="$(grep -i -n orvane "$WINEPREFIX"/*.reg)" && fail "$case: left in the registry:"$'\n'"$left"
}

# Each case: a name; the installer's arguments (the folder of /D= without spaces: NSIS takes
# it unquoted); the folder it installs to; the PATH key the folder's bin goes into (- none);
# how many times it is installed before the one uninstall; the installer's exit status.
cases="default|/S|C:\\Program Files\\Orvane|-|1|0
on PATH for all users|/S /PATH=AllUsers|C:\\Program Files\\Orvane|$system_env|1|0
on PATH for the user, a folder of its own|/S /PATH=CurrentUser /D=C:\\Orvane-Café|C:\\Orvane-Café|$user_env|1|0
installed twice, on PATH|/S /PATH=AllUsers|C:\\Program Files\\Orvane|$system_env|2|0
unknown PATH option|/S /PATH=Everyone|C:\\Program Files\\Orvane|-|1|2"

declare -A before
while IFS='|' read -r case arguments folder path_key times status; do
  before[$system_env]="$(reg_entry "$system_env" PATH)"
  before[$user_env]="$(reg_entry "$user_env" PATH)"
  read -r -a args <<<"$arguments"
  for ((i = 0; i < times; i++)); do
    "$wine_run" "$installer" "${args[@]}" >"$work/install.log" 2>&1
    got=$?
    [ "$got" -eq "$status" ] || fail "$case: the installer exited $got, not $status"
  done
  if [ "$status" -ne 0 ]; then
    timeout 120 wineserver -w
    check_gone "$folder"
    continue
  fi
  check_installed "$folder"
  check_programs "$folder" "$path_key"
  check_path "$path_key" "$folder"

  # As the programs list does: the registered command, silent.
  uninstaller="$(reg_value "$uninstall_key" UninstallString)"
  uninstaller="${uninstaller#\"}"
  "$wine_run" "${uninstaller%\"}" /S || fail "$case: the uninstaller failed"
  # It returns at once and goes on from a temporary copy of itself, which is deleted when
  # Windows restarts next: restart.
  timeout 120 wineserver -w || fail "$case: Wine's programs did not end"
  "$wine_run" wineboot -r || fail "$case: no restart"
  timeout 120 wineserver -w || fail "$case: Wine's programs did not end after the restart"
  check_gone "$folder"
done <<<"$cases"

exit $((failures > 0))
