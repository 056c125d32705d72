# The checks of the shell tests, sourced by them. They keep files in $work and count each
# failed check in $failures, which the test sets.

# expect STATUS COMMAND... : runs it, keeps stdout in $out and stderr in $err.
expect() {
  local want="$1"
  shift
  out="$("$@" 2>"$work/stderr")"
  local got=$?
  err="$(cat "$work/stderr")"
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: '$*' exited $got, expected $want"
    echo "$out"
    echo "$err"
    failures=$((failures + 1))
  fi
}
# same TEXT1 TEXT2 WHAT
same() {
  if [ "$1" != "$2" ]; then
    echo "FAIL: $3"
    echo "--- got:"
    echo "$1"
    echo "--- expected:"
    echo "$2"
    failures=$((failures + 1))
  fi
}

# contains TEXT PART WHAT / lacks TEXT PART WHAT
contains() {
  case "$1" in *"$2"*) ;; *) echo "FAIL: $3: no '$2' in:"; echo "$1"; failures=$((failures + 1)) ;; esac
}
lacks() {
  case "$1" in *"$2"*) echo "FAIL: $3: '$2' in:"; echo "$1"; failures=$((failures + 1)) ;; esac
}
# await_line LINE FILE: waits up to 10 s for a program in the background to write LINE.
await_line() {
  for _ in $(seq 100); do
    grep -qxF "$1" "$2" && return
    sleep 0.1
  done
}
