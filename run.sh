#!/usr/bin/env bash
# Runs the main job: builds the tool set, brings up real MIDI ports where the machine has none,
# starts the simulated controller when no controller is attached, and starts the editor.
# Usage: ./run.sh [--sim MODEL]
set -euo pipefail
cd "$(dirname "$0")"
sim_model=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sim) sim_model=${2:?--sim needs a model: quibo, orlek, tesmar or zunic}; shift 2 ;;
    -h|--help) sed -n '2,4p' "$0"; exit 0 ;;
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
echo "run.sh: starting the simulated controller ($sim_model)"
"$bin/tovrel-sim" --model "$sim_model" &
pids+=($!)
sleep 0.5

if [ -x "$bin/TovrelMiniEditor" ] && [ -n "${DISPLAY:-}" ]; then
  (cd "$bin" && ./TovrelMiniEditor)
elif [ -t 0 ]; then
  echo "run.sh: the simulated controller is running; press Ctrl-C to stop"
  wait "${pids[0]}"
fi
