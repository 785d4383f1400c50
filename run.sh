#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the main job: builds the tool set, looks for a controller, and where none is attached
# starts the simulated one (and real MIDI ports for it where the machine has none). With a
# display it opens the editor; without one tovrelctl does the main job (detect, back up, show,
# and for the simulated controller flash a sample image) and the exit status tells.
# Usage: ./run.sh [--sim MODEL]   (MODEL: quibo, orlek, tesmar or zunic; forces the simulator)
set -euo pipefail
cd "$(dirname "$0")"
sim_model=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) sim_model=${2:?--sim needs a model: quibo, orlek, tesmar or zunic}; shift 2 ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$sim_model" in
  ""|quibo|orlek|tesmar|zunic) ;;
  *) echo "run.sh: --sim takes quibo, orlek, tesmar or zunic" >&2; exit 2 ;;
esac

tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
bin=build/release/bin

. tools/jack.sh
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  jack_down
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Real MIDI ports: the ALSA sequencer, a JACK server that already runs, or one of our own (and
# then no controller can be on it yet).
if [ ! -e /dev/snd/seq ] && ! JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
  echo "run.sh: no MIDI system on this machine; starting a JACK server with the dummy backend"
  jack_up tvjack-run /tmp/jackd-tvjack-run.log
  [ -n "$sim_model" ] || sim_model=quibo
fi

# A controller attached? One detection pass asks every port at once and waits 60 ms per port at
# most; give it a few passes.
if [ -z "$sim_model" ]; then
  if found=$(timeout -k 3 5 "$bin/tovrelctl" detect 2>/dev/null); then
    echo "run.sh: found a $found"
  else
    echo "run.sh: no controller found; the simulated one stands in"
    sim_model=quibo
  fi
fi

sim_pid=""
start_sim() {
  echo "run.sh: starting the simulated controller ($sim_model)"
  local log=build/release/tovrel-sim.log
  "$bin/tovrel-sim" --model "$sim_model" "$@" >"$log" 2>&1 &
  sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 100); do grep -q ready "$log" && return 0; sleep 0.05; done
  cat "$log" >&2
  echo "run.sh: the simulated controller did not start" >&2
  exit 1
}

if [ -x "$bin/TovrelMiniEditor" ] && [ -n "${DISPLAY:-}" ]; then
  [ -z "$sim_model" ] || start_sim
  # In the background and waited for, so that a stop signal ends the editor and the rest too.
  (cd "$bin" && exec ./TovrelMiniEditor) &
  editor=$!
  pids+=("$editor")
  status=0
  wait "$editor" || status=$?
  exit "$status"
fi

# No display: the main job through tovrelctl.
step() {
  echo "run.sh: tovrelctl $*"
  if ! "$bin/tovrelctl" "$@"; then
    echo "run.sh: tovrelctl $1 failed" >&2
    exit 1
  fi
}
if [ -z "$sim_model" ]; then
  # A real controller: read and show its presets; its firmware is left alone.
  model=${found#Tovrel }
  backup=build/release/presets-${model,,}.bin
  step detect
  step backup "$backup"
  step show "$backup" --model "$model"
  echo "run.sh: main job done: detected, backed up to $backup and shown (no sample firmware is" \
       "flashed into a real controller; use Skelda or tovrelctl flash with its own image)"
  exit 0
fi

# The simulator. The sample firmware image is 16 KiB of data and the trailer its loader accepts;
# the simulator checks every byte that arrives and says so in its exit status.
image=build/release/sample-firmware.bin
backup=build/release/presets-$sim_model.bin
head -c 16384 /dev/urandom >"$image"
printf 'TOVRL107\0\0Zerix' >>"$image"
start_sim --image "$image"
step detect --model "$sim_model"
step backup "$backup" --model "$sim_model"
step show "$backup" --model "$sim_model"
step flash "$image"
kill -TERM "$sim_pid"
pids=()
if ! wait "$sim_pid"; then
  echo "run.sh: the simulated controller did not receive the image intact" >&2
  exit 1
fi
echo "run.sh: main job done: detected, backed up to $backup, shown, and flashed"
