#!/usr/bin/env bash
# Checks that every `$ orvane-cli [SUBCOMMAND] --help` block in the README shows what the built
# orvane-cli prints now.
set -uo pipefail
readme="$1"
cli="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Splits the README's fenced blocks that start with such a command line into one file each:
# the file's name is the subcommand ("-" for none), its text the rest of the block.
awk -v dir="$work" '
  /^```/ { inside = !inside; first = inside; if (out) { close(out); out = "" } next }
  first && /^\$ orvane-cli( [a-z]+)? --help$/ {
    out = dir "/" (NF == 4 ? $3 : "-")
    printf "" > out
    first = 0
    next
  }
  { first = 0 }
  out { print > out }
' "$readme"

blocks=("$work"/*)
if [ ! -e "${blocks[0]}" ]; then
  echo "FAIL: $readme has no \`\$ orvane-cli --help\` block"
  exit 1
fi
[ -e "$work/-" ] || { echo "FAIL: $readme lacks the \`\$ orvane-cli --help\` block"; exit 1; }

failures=0
for block in "${blocks[@]}"; do
  name="$(basename "$block")"
  if [ "$name" = "-" ]; then args=(--help); else args=("$name" --help); fi
  if ! "$cli" "${args[@]}" >"$work/current.txt" 2>&1; then
    echo "FAIL: orvane-cli ${args[*]} failed"
    failures=$((failures + 1))
    continue
  fi
  if ! diff -u "$block" "$work/current.txt" >"$work/diff.txt"; then
    echo "FAIL: the README's 'orvane-cli ${args[*]}' text is not the current one:"
    cat "$work/diff.txt"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "the README's help texts are current (${#blocks[@]} blocks)"
