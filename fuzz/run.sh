#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every fuzz target for SECONDS seconds each, one after the other, from
# a copy of its seed corpus in BUILD/fuzz-corpus/, and prints how many
# inputs each ran. Stops at the first target that finds a crash or a broken
# invariant; the input that did it is left in BUILD/fuzz-findings/.
#
#   fuzz/run.sh BUILD SECONDS [TARGET...]
set -euo pipefail
build=${1:?usage: fuzz/run.sh BUILD SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD SECONDS [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
targets=("$@")
((${#targets[@]})) || targets=(numbers read_line settings checks run interpreter maildir doveadm imap)
mkdir -p "$build/fuzz-findings"
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  cp -n "$here/corpus/$target/"* "$corpus/" 2>/dev/null || true
  log="$build/fuzz-findings/$target.log"
  # ReadLine's inputs pass the 32,767-byte limit of a line.
  max_len=8192
  [[ $target == read_line ]] && max_len=65536
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/fuzz-findings/$target-" "$corpus" >"$log" 2>&1; then
    tail -40 "$log"
    echo "fuzz_$target: FAILED (see $log)"
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  echo "fuzz_$target: $runs inputs in ${seconds}s, no finding"
done
