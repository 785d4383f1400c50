#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures the editor's start-up under Xvfb: time from process start to the main window shown,
# the processor time spent until then (steadier than wall time on a busy machine), and peak
# resident memory, over RUNS starts (default 10); its own memory (without shared memory, which
# is JACK's) at the model choice and once a model is chosen (the Zunic, the largest picture).
# With --updater the same for the updater's dialog (its own memory once it reached the MIDI
# ports). Goals: under 250 ms and under 50 MB of its own. With MIDI, also the editor's start to
# "Connect OK" with the controller found at once (goal: under 400 ms); with --behind N, N
# silent controllers come first, so that the one that answers is output N+1 of N+1.
# Usage: bench/startup/run.sh [--summary] [--updater] [--behind N] [RUNS]
#   --summary prints "key value" lines (ms, MB) in place of the report (keys startup_* for the
#   editor, updater_startup_* for the updater, startup_behindN_* with --behind N).
#   With TOVREL_JACK_NAME set, the editor starts with MIDI: a JACK server of that name
#   (tools/with-jack.sh) and tovrel-sim on it. Without, it starts with no MIDI at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = --summary ]; then export TOVREL_BENCH_SUMMARY=1; shift; fi
export TOVREL_BENCH_PROGRAM=tovrel-startup-bench TOVREL_BENCH_KEY=startup
updater=()
if [ "${1:-}" = --updater ]; then
  export TOVREL_BENCH_PROGRAM=tovrel-updater-startup-bench TOVREL_BENCH_KEY=updater_startup
  updater=(--updater)
  shift
fi
behind=0
if [ "${1:-}" = --behind ]; then
  behind=${2:?--behind needs a number}
  TOVREL_BENCH_KEY=startup_behind$behind
  shift 2
fi
runs=${1:-10}
bin=build/release/bin
cmake --build --preset release -j2 --target tovrel-startup-bench tovrel-updater-startup-bench \
  tovrel-sim >/dev/null

measure() {
  export BIN=$bin RUNS=$runs
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    cd "$BIN"
    for i in $(seq "$RUNS"); do
      start=$(date +%s%N)
      read -r _ shown _ peak _ cpu _ shm _ midi _ cpeak _ cshm _ connect _ < <(./"$TOVREL_BENCH_PROGRAM")
      [ -n "$shown" ] || { echo "$TOVREL_BENCH_PROGRAM printed nothing" >&2; continue; }
      connect=${connect:-0}
      [ "$connect" -gt 0 ] && connect=$(( (connect - start) / 1000000 )) || connect=-1
      echo "$(( (shown - start) / 1000000 )) $(( peak / 1024 )) $cpu $(( shm / 1024 )) $midi" \
        "$(( cpeak / 1024 )) $(( cshm / 1024 )) $connect"
    done' 2>/dev/null | sort -n | awk -v summary="${TOVREL_BENCH_SUMMARY:-}" \
      -v key="$TOVREL_BENCH_KEY" -v updater="$([ "$TOVREL_BENCH_PROGRAM" = tovrel-startup-bench ] || echo 1)" '
    { ms[NR] = $1; cpu += $3; midi = $5
      if ($2 > maxmb) maxmb = $2
      if ($2 - $4 > maxown) maxown = $2 - $4
      if ($6 > maxchosenmb) maxchosenmb = $6
      if ($6 - $7 > maxchosen) maxchosen = $6 - $7
      # start to "Connect OK", in order (a start that did not connect counts as the slowest)
      c = $8 < 0 ? 1e9 : $8
      for (i = ++nc; i > 1 && conn[i - 1] > c; i--) conn[i] = conn[i - 1]
      conn[i] = c
      if ($8 < 0) failed++ }
    END {
      if (NR == 0) { print "no start-up was measured" > "/dev/stderr"; exit 1 }
      connmed = conn[int((nc + 1) / 2)]
      if (summary) {
        printf "%s_runs %d\n%s_median_ms %d\n%s_max_ms %d\n%s_cpu_ms %d\n", key, NR, key,
               ms[int((NR + 1) / 2)], key, ms[NR], key, cpu / NR
        printf "%s_peak_mb %d\n%s_own_mb %d\n%s_chosen_peak_mb %d\n%s_chosen_own_mb %d\n",
               key, maxmb, key, maxown, key, maxchosenmb, key, maxchosen
        printf "%s_midi_ports %s\n", key, midi
        if (!updater && midi != "0/0")
          printf "%s_connect_median_ms %d\n%s_connect_failed %d\n", key, connmed, key, failed
        exit
      }
      window = updater ? "dialog" : "window"
      printf "MIDI input/output ports seen: %s\n", midi
      printf "start-up to %s shown: median %d ms, min %d ms, max %d ms (%d runs)\n",
             window, ms[int((NR + 1) / 2)], ms[1], ms[NR], NR
      printf "processor time to %s shown: mean %d ms\n", window, cpu / NR
      printf "peak resident memory: %d MB (without shared memory at the %s shown: %d MB)\n",
             maxmb, window, maxown
      printf "once %s: peak resident %d MB, without shared memory %d MB\n",
             updater ? "the MIDI ports are reached" : "a model is chosen (Zunic) and the MIDI ports reached",
             maxchosenmb, maxchosen
      if (!updater && midi != "0/0")
        printf "start-up to \"Connect OK\" (the Zunic chosen at once): median %d ms, %d of %d runs not connected\n",
               connmed, failed, NR
    }'
}

if [ -n "${TOVREL_JACK_NAME:-}" ] && [ "${1:-}" != --inside-jack ]; then
  behind_args=()
  [ "$behind" -eq 0 ] || behind_args=(--behind "$behind")
  exec tools/with-jack.sh "$TOVREL_JACK_NAME" "$0" "${updater[@]}" "${behind_args[@]}" \
    --inside-jack "$runs"
fi
if [ "${1:-}" = --inside-jack ]; then
  runs=${2:-10}
  logs=() sims=()
  trap 'kill -TERM "${sims[@]}" 2>/dev/null || true; wait "${sims[@]}" 2>/dev/null || true
        rm -f "${logs[@]}"' EXIT
  # Starts one simulator and waits until its ports are there: JACK lists ports in the order
  # they were made.
  start_sim() {
    local log
    log=$(mktemp)
    logs+=("$log")
    "$bin/tovrel-sim" "$@" >"$log" 2>&1 &
    sims+=($!)
    for _ in $(seq 100); do grep -q ready "$log" && return 0; sleep 0.05; done
    cat "$log" >&2
    exit 1
  }
  for i in $(seq "$behind"); do start_sim --model quibo --silent --name "Bench silent $i"; done
  # The model the bench chooses, so that the editor's detection connects to it.
  start_sim --model zunic
  [ -n "${TOVREL_BENCH_SUMMARY:-}" ] ||
    echo "with MIDI: JACK server $JACK_DEFAULT_SERVER, $(head -1 "${logs[-1]}")," \
      "behind $behind silent controllers"
  measure
else
  # No server to reach, and none started on our behalf.
  export JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=tovrel-no-server
  unset TOVREL_MIDI_API
  [ -n "${TOVREL_BENCH_SUMMARY:-}" ] || echo "no MIDI: no JACK server, no ALSA sequencer"
  measure
fi
