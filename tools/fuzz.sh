#!/usr/bin/env bash
# Builds the fuzz preset (clang-14, libFuzzer, ASan, UBSan) and runs each libFuzzer target for
# SECONDS (default 30) side by side, each from its seeds in tests/fuzz/seeds and the corpus it
# has grown in build/fuzz/corpus. Prints each target's executions, corpus size and findings; a
# finding (a crash, a leak, a sanitizer report, a timeout) is kept in build/fuzz/findings and
# fails the run. Usage: tools/fuzz.sh [SECONDS] [TARGET...]   (targets: StrToInt Title
# ProgrammerModel Capture BackupIndex). A longer run: tools/fuzz.sh 3600
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(StrToInt Title ProgrammerModel Capture BackupIndex)
tools/install-deps.sh
build="$PWD/build/fuzz"
# Quiet when it works; the whole output when it does not, so CI shows why.
quietly() {
  local output
  output="$("$@" 2>&1)" || { printf '%s\n' "$output" >&2; echo "fuzz.sh: failed: $*" >&2; return 1; }
}
quietly cmake --preset fuzz
quietly cmake --build --preset fuzz
mkdir -p "$build/findings"

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  # One job, so "Done N runs" is the whole run's count; the sanitizers' reports end it.
  "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
    "$build/corpus/$target" "tests/fuzz/seeds/$target" >"$build/fuzz_$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed=1
done

printf '\n| %-16s | %8s | %12s | %10s | %8s | %8s |\n' target seconds executions "exec/s" corpus findings
printf '|%s|%s|%s|%s|%s|%s|\n' ------------------ ---------- -------------- ------------ ---------- ----------
for target in "${targets[@]}"; do
  log="$build/fuzz_$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(find "$build/corpus/$target" -type f | wc -l)
  findings=$(find "$build/findings" -name "$target-*" -type f | wc -l)
  printf '| %-16s | %8s | %12s | %10s | %8s | %8s |\n' "$target" "$seconds" "${runs:-?}" \
    "${rate:-?}" "$corpus" "$findings"
  [ "$findings" -eq 0 ] || failed=1
done
if [ "$failed" -ne 0 ]; then
  echo "fuzzing found something: see build/fuzz/fuzz_*.log and build/fuzz/findings/" >&2
  for target in "${targets[@]}"; do
    grep -E "ERROR|SUMMARY|deadly|Test unit written" "$build/fuzz_$target.log" >&2 || true
  done
  exit 1
fi
