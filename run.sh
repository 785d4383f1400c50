#!/usr/bin/env bash
# Runs the main job: builds the tool set, brings up real MIDI ports where the machine has none,
# starts the simulated controller, and starts the editor; with no display, tovrelctl does the
# main job instead (detect, back up, show, flash a sample image) and the exit status tells.
# Usage: ./run.sh [--sim MODEL]
set -euo pipefail
cd "$(dirname "$0")"
sim_model=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) sim_model=${2:?--sim needs a model: quibo, orlek, tesmar or zunic}; shift 2 ;;
    -h|--help) sed -n '2,5p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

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

# Real MIDI ports: the ALSA sequencer, a JACK server that already runs, or one of our own.
if [ ! -e /dev/snd/seq ] && ! JACK_NO_START_SERVER=1 jack_lsp >/dev/null 2>&1; then
  echo "run.sh: no MIDI system on this machine; starting a JACK server with the dummy backend"
  jack_up tvjack-run /tmp/jackd-tvjack-run.log
fi

[ -n "$sim_model" ] || sim_model=quibo
windowed=""
[ -x "$bin/TovrelMiniEditor" ] && [ -n "${DISPLAY:-}" ] && windowed=1

if [ -n "$windowed" ]; then
  echo "run.sh: starting the simulated controller ($sim_model)"
  "$bin/tovrel-sim" --model "$sim_model" &
  pids+=($!)
  sleep 0.5
  (cd "$bin" && ./TovrelMiniEditor)
  exit 0
fi

# No display: the main job through tovrelctl. The sample firmware image is 16 KiB of data and
# the trailer the simulator's loader accepts; the simulator checks every byte that arrives.
image=build/release/sample-firmware.bin
backup=build/release/presets-$sim_model.bin
head -c 16384 /dev/urandom >"$image"
printf 'TOVRL107\0\0Zerix' >>"$image"
echo "run.sh: starting the simulated controller ($sim_model)"
"$bin/tovrel-sim" --model "$sim_model" --image "$image" &
sim_pid=$!
pids+=($sim_pid)
sleep 0.5

step() {
  echo "run.sh: tovrelctl $*"
  if ! "$bin/tovrelctl" "$@"; then
    echo "run.sh: tovrelctl $1 failed" >&2
    exit 1
  fi
}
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
