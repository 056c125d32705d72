#!/usr/bin/env bash
# Checks that a Windows program needs no DLL beside it: everything it imports ships with Windows.
# imports_test.sh OBJDUMP PROGRAM.exe
set -uo pipefail
objdump="$1"
program="$2"

# DLLs that every supported Windows has in its system folder.
system_dlls=" advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll "
system_dlls+="ntdll.dll setupapi.dll shell32.dll user32.dll uxtheme.dll winusb.dll "

if ! headers="$("$objdump" -p "$program")"; then
  echo "FAIL: $objdump cannot read $program"
  exit 1
fi
imports="$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')"
if [ -z "$imports" ]; then
  echo "FAIL: no import table found in $program"
  exit 1
fi

failures=0
for dll in $imports; do
  case "$system_dlls" in
    *" $dll "*) ;;
    *) echo "FAIL: $program imports $dll, which does not come with Windows"; failures=$((failures + 1)) ;;
  esac
done
echo "imports: $(echo $imports)"
exit $((failures > 0))
