#!/usr/bin/env bash
# Checks the hand-written man page of orvane-cli: groff reads it without a warning, and it
# documents every subcommand, option and exit status that the program's --help lists and every
# field of its JSON output, so the page cannot fall behind the program unnoticed.
# Usage: man_page_test.sh MAN_PAGE ORVANE_CLI
set -uo pipefail
page="$1"
cli="$2"
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

warnings="$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1)"
[ -z "$warnings" ] || fail "groff warns about $page: $warnings"

# The page as text, one long line per paragraph, without hyphenation or emphasis.
text="$(LC_ALL=C.UTF-8 groff -man -Tascii -rLL=300n -rHY=0 "$page" 2>/dev/null | col -bx)"
grep -q "^NAME" <<<"$text" || fail "the page does not render"

help="$("$cli" --help)" || fail "$cli --help failed"
subcommands="$(awk '/^Subcommands:/ { list = 1; next } list && !NF { exit } list { print $1 }' <<<"$help")"
[ -n "$subcommands" ] || fail "--help lists no subcommand"
for subcommand in $subcommands; do
  grep -qE "(^| )$subcommand( |$)" <<<"$text" || fail "the page does not document '$subcommand'"
  help+=$'\n'"$("$cli" "$subcommand" --help)" || fail "$cli $subcommand --help failed"
done

# Options as the help's left column spells them: "-o,--output FILE".
options="$(grep -oE '^ +-[-a-zA-Z,]+' <<<"$help" | tr ',' '\n' | tr -d ' ' | sort -u)"
for option in $options; do
  grep -qE -- "(^|[ ,])$option([ ,.]|$)" <<<"$text" || fail "the page does not document '$option'"
done

# A section of the page: its lines from its heading to the next one.
section() { awk -v name="$1" '$0 == name { in_section = 1; next } /^[A-Z]/ { in_section = 0 } in_section' <<<"$text"; }

# Exit statuses as the help's last line gives them: "Exit status: 0 done; 1 failed, ...".
statuses="$(grep '^Exit status:' <<<"$help" | head -1 | grep -oE '(: |; )[0-9]+ ' | tr -dc '0-9\n')"
[ -n "$statuses" ] || fail "--help lists no exit status"
for status in $statuses; do
  section "EXIT STATUS" | grep -qE "^ +$status( |$)" || fail "the page does not document exit status $status"
done

# The fields of a JSON record, as the program prints them for a detect.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
record="$("$cli" --emulate "$work/cart" --virtual-clock --json detect)" || fail "--json detect failed: $record"
fields="$(grep -oE '"[a-z0-9_]+":' <<<"$record" | tr -d '":')"
[ -n "$fields" ] || fail "--json printed no field: $record"
for field in $fields; do
  section "JSON OUTPUT" | grep -qE "(^|[ ,])$field([ ,.]|$)" || fail "the page does not document the JSON field '$field'"
done
echo "checked $(wc -w <<<"$subcommands") subcommands, $(wc -w <<<"$options") options," \
  "$(wc -w <<<"$statuses") exit statuses and $(wc -w <<<"$fields") JSON fields"

finish "the man page documents every subcommand, option, exit status and JSON field"
