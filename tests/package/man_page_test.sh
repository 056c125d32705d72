#!/usr/bin/env bash
# Checks the hand-written man page of orvane-cli: groff reads it without a warning, and it
# documents every subcommand and option that the program's --help lists, so the page cannot
# fall behind the program unnoticed.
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
echo "checked $(wc -w <<<"$subcommands") subcommands and $(wc -w <<<"$options") options"

finish "the man page documents every option"
