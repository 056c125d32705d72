#!/usr/bin/env bash
# tools/check-layers.py on small trees: each include across the rules of the project's LAYERS
# is found and named, and a tree that keeps to them passes.
# Usage: check_layers_test.sh CHECK_LAYERS LAYERS
set -uo pipefail
check="$1"
layers="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that keeps to the rules: one file a folder, each including what it may.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp "$layers" "$work/tree/LAYERS"
  local file
  for file in platform/Text.h link/Transport.h link/usb/UsbTransport.cpp emulator/Model.cpp \
    commands/Dump.cpp cli/main.cpp ui/Form.cpp app/main.cpp bench/Cases.cpp tests/ui/Test.cpp; do
    mkdir -p "$work/tree/$(dirname "$file")"
    : >"$work/tree/$file"
  done
  printf '#include <string>\n' >>"$work/tree/platform/Text.h"
  printf '#include "platform/Text.h"\n' >>"$work/tree/link/Transport.h"
  printf '#include <libusb.h>\n#include "link/Transport.h"\n' >>"$work/tree/link/usb/UsbTransport.cpp"
  printf '#include "link/Transport.h"\n' >>"$work/tree/emulator/Model.cpp"
  printf '#include "link/Transport.h"\n// #include "emulator/Model.h"\n' >>"$work/tree/commands/Dump.cpp"
  printf '#include <CLI/CLI.hpp>\n#include "emulator/Model.h"\n' >>"$work/tree/cli/main.cpp"
  printf '#include <QWidget>\n#include "ui_Form.h"\n' >>"$work/tree/ui/Form.cpp"
  printf '#include <QApplication>\n#include "ui/Form.h"\n' >>"$work/tree/app/main.cpp"
  printf '#include "cli/Progress.h"\n' >>"$work/tree/bench/Cases.cpp"
  printf '#include <QTest>\n#include <gtest/gtest.h>\n#include "tests/ui/Fixture.h"\n' \
    >>"$work/tree/tests/ui/Test.cpp"
}

make_tree
if ! out="$("$check" "$work/tree")"; then
  echo "FAIL: a tree that keeps to the rules was refused:"
  echo "$out"
  failures=$((failures + 1))
fi

# FILE|LINE ADDED|WHAT THE REPORT MUST SAY
while IFS='|' read -r file line expected; do
  [ -n "$file" ] || continue
  make_tree
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '%s\n' "$line" >>"$work/tree/$file"
  out="$("$check" "$work/tree")"
  status=$?
  if [ "$status" -ne 1 ] || [[ "$out" != *"$expected"* ]]; then
    echo "FAIL: '$line' in $file: exit $status, expected 1 and '$expected' in:"
    echo "$out"
    failures=$((failures + 1))
  fi
done <<'CASES'
platform/Text.h|#include "link/Transport.h"|platform/Text.h:2: includes "link/Transport.h" (link/), which platform/ may not include
link/Transport.h|#include "commands/Dump.h"|which link/ may not include
link/Transport.h|#include "link/usb/UsbTransport.h"|(link/usb/), which link/ may not include
emulator/Model.cpp|#include "commands/Dump.h"|which emulator/ may not include
commands/Dump.cpp|#include "emulator/Model.h"|(emulator/), which commands/ may not include
commands/Dump.cpp|  #  include <QString>|(Qt), which commands/ may not include
cli/main.cpp|#include <QtCore/QString>|(Qt), which cli/ may not include
link/Transport.h|#include "ui_Unit1.h"|(Qt), which link/ may not include
platform/Text.h|#include <gtest/gtest.h>|(GoogleTest), which platform/ may not include
commands/Dump.cpp|#include <CLI/CLI.hpp>|(CLI11), which commands/ may not include
ui/Form.cpp|#include "emulator/Model.h"|which ui/ may not include
bench/Cases.cpp|#include "tests/support/NullConsole.h"|(tests/), which bench/ may not include
cli/main.cpp|#include "nowhere/Thing.h"|which is in no folder of LAYERS
newfolder/Thing.cpp|#include <string>|newfolder/Thing.cpp: its folder has no line in LAYERS
CASES

[ "$failures" -eq 0 ] && echo "PASS" || exit 1
