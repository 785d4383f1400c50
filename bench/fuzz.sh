#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every libFuzzer target of the asan build for a given number of executions each.
# Usage: bench/fuzz.sh [RUNS] [TARGET...]   (default 200000 runs, every *_fuzz program)
# Builds the asan preset first. Starts from the kept corpus in fuzz/corpus/TARGET, and merges
# what the run found into it (kept small: only inputs that add coverage). Prints one line per
# target; exits non-zero if any target fails.
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200000}
shift || true
cmake --preset asan >/dev/null && cmake --build --preset asan -j2 >/dev/null || exit 1
bin=build/asan/bin
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/*_fuzz; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  log=$(mktemp)
  start=$(date +%s)
  corpus=fuzz/corpus/$t found=$(mktemp -d)
  mkdir -p "$corpus"
  max_len=4096
  [ "$t" = library_file_fuzz ] && max_len=65536    # a library file is pages of 4 KiB
  [ "$t" = library_import_fuzz ] && max_len=16384  # a JSON preset is a few KiB
  if "$bin/$t" "$found" "$corpus" -runs="$runs" -max_len=$max_len -seed=1 >"$log" 2>&1; then
    done_runs=$(grep -oE 'Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' | tail -1)
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1)
    "$bin/$t" -merge=1 "$corpus" "$found" >/dev/null 2>&1
    echo "$t: ${done_runs:-?} executions clean in $(( $(date +%s) - start )) s, ${cov:-cov: ?}," \
      "corpus $(ls "$corpus" | wc -l) inputs"
    rm -rf "$found"
  else
    echo "$t: FAILED (log kept in $log)"
    status=1
    continue
  fi
  rm -f "$log"
done
exit $status
