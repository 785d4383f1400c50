#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the editor's start-up under Xvfb: time from process start to the main window shown,
# the processor time spent until then (steadier than wall time on a busy machine), and peak
# resident memory, over RUNS starts (default 10). Goals: under 0.5 s and under 80 MB.
# Usage: bench/startup/run.sh [--summary] [RUNS]
#   --summary prints "key value" lines (ms, MB) in place of the report.
#   With TOVREL_JACK_NAME set, the editor starts with MIDI: a JACK server of that name
#   (tools/with-jack.sh) and tovrel-sim on it. Without, it starts with no MIDI at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = --summary ]; then export TOVREL_BENCH_SUMMARY=1; shift; fi
runs=${1:-10}
bin=build/release/bin
cmake --build --preset release -j2 --target tovrel-startup-bench tovrel-sim >/dev/null

measure() {
  export BIN=$bin RUNS=$runs
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    cd "$BIN"
    for i in $(seq "$RUNS"); do
      start=$(date +%s%N)
      read -r _ shown _ peak _ cpu _ shm _ midi < <(./tovrel-startup-bench)
      [ -n "$shown" ] || { echo "tovrel-startup-bench printed nothing" >&2; continue; }
      echo "$(( (shown - start) / 1000000 )) $(( peak / 1024 )) $cpu $(( shm / 1024 )) $midi"
    done' 2>/dev/null | sort -n | awk -v summary="${TOVREL_BENCH_SUMMARY:-}" '
    { ms[NR] = $1; cpu += $3; midi = $5
      if ($2 > maxmb) maxmb = $2
      if ($2 - $4 > maxown) maxown = $2 - $4 }
    END {
      if (NR == 0) { print "no start-up was measured" > "/dev/stderr"; exit 1 }
      if (summary) {
        printf "startup_runs %d\nstartup_median_ms %d\nstartup_max_ms %d\nstartup_cpu_ms %d\n",
               NR, ms[int((NR + 1) / 2)], ms[NR], cpu / NR
        printf "startup_peak_mb %d\nstartup_own_mb %d\nstartup_midi_ports %s\n", maxmb, maxown, midi
        exit
      }
      printf "MIDI input/output ports seen: %s\n", midi
      printf "start-up to window shown: median %d ms, min %d ms, max %d ms (%d runs)\n",
             ms[int((NR + 1) / 2)], ms[1], ms[NR], NR
      printf "processor time to window shown: mean %d ms\n", cpu / NR
      printf "peak resident memory: %d MB (without shared memory at the window shown: %d MB)\n",
             maxmb, maxown
    }'
}

if [ -n "${TOVREL_JACK_NAME:-}" ] && [ "${1:-}" != --inside-jack ]; then
  exec tools/with-jack.sh "$TOVREL_JACK_NAME" "$0" --inside-jack "$runs"
fi
if [ "${1:-}" = --inside-jack ]; then
  runs=${2:-10}
  log=$(mktemp)
  "$bin/tovrel-sim" --model quibo >"$log" 2>&1 &
  sim=$!
  trap 'kill -TERM $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; rm -f "$log"' EXIT
  for _ in $(seq 100); do grep -q ready "$log" && break; sleep 0.05; done
  grep -q ready "$log" || { cat "$log" >&2; exit 1; }
  [ -n "${TOVREL_BENCH_SUMMARY:-}" ] || echo "with MIDI: JACK server $JACK_DEFAULT_SERVER, $(head -1 "$log")"
  measure
else
  # No server to reach, and none started on our behalf.
  export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=tovrel-no-server
  unset TOVREL_MIDI_API
  [ -n "${TOVREL_BENCH_SUMMARY:-}" ] || echo "no MIDI: no JACK server, no ALSA sequencer"
  measure
fi
