#!/usr/bin/env bash
# Measures the editor form's start-up under Xvfb: time from process start to the window shown,
# the processor time spent until then (steadier than wall time on a busy machine), and peak
# resident memory, over RUNS starts (default 10). Goals: under 0.5 s and under 80 MB.
# Usage: bench/startup/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-10}
bin=build/release/bin
[ -x "$bin/tovrel-startup-bench" ] || cmake --build --preset release -j2 --target tovrel-startup-bench
export BIN=$bin RUNS=$runs
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  cd "$BIN"
  for i in $(seq "$RUNS"); do
    start=$(date +%s%N)
    read -r _ shown _ peak _ cpu < <(./tovrel-startup-bench)
    echo "$(( (shown - start) / 1000000 )) $(( peak / 1024 )) $cpu"
  done' 2>/dev/null | sort -n | awk '
  { ms[NR] = $1; mb[NR] = $2; cpu += $3; if ($2 > maxmb) maxmb = $2 }
  END {
    printf "start-up to window shown: median %d ms, min %d ms, max %d ms (%d runs)\n",
           ms[int((NR + 1) / 2)], ms[1], ms[NR], NR
    printf "processor time to window shown: mean %d ms\n", cpu / NR
    printf "peak resident memory: %d MB\n", maxmb
  }'
