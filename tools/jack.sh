# SPDX-License-Identifier: GPL-3.0-or-later
# Functions to run a private JACK server with the dummy backend, for machines without sound
# hardware. Source this file, then: jack_up NAME; ...; jack_down
# jackd keeps a machine-wide table of only a few server names, so use fixed names and always
# stop cleanly.

JACK_PID=""

jack_up() {
  local name=$1 log=${2:-/tmp/jackd-$1.log}
  export JACK_DEFAULT_SERVER=$name JACK_NO_START_SERVER=1 TOVREL_MIDI_API=jack
  # A server left running under our name by an earlier run is stopped, not reused.
  local old
  old=$(pgrep -f "^jackd .*-n $name( |$)" || true)
  if [ -n "$old" ]; then
    kill -TERM $old 2>/dev/null || true
    for _ in $(seq 100); do kill -0 $old 2>/dev/null || break; sleep 0.1; done
    kill -KILL $old 2>/dev/null || true
  fi
  # -p 256 (before -d: the most ports the server manages, 2048 by default) is the one knob on a
  # client's memory: every client maps the server's port buffers for all of them, 105 MB of
  # shared memory at the default and 46 MB at 256, far more ports than the tool set uses. A
  # client has no option of its own that lowers it.
  JACK_NO_AUDIO_RESERVATION=1 setsid jackd -S -p 256 -n "$name" -d dummy -r 48000 -p 64 >"$log" 2>&1 </dev/null &
  JACK_PID=$!
  for _ in $(seq 200); do
    if ! kill -0 "$JACK_PID" 2>/dev/null; then
      echo "jackd ($name) did not start; see $log" >&2
      JACK_PID=""
      return 1
    fi
    jack_lsp >/dev/null 2>&1 && break
    sleep 0.05
  done
  if ! kill -0 "$JACK_PID" 2>/dev/null || ! jack_lsp >/dev/null 2>&1; then
    echo "jackd ($name) is not answering; see $log" >&2
    return 1
  fi
}

jack_down() {
  [ -n "$JACK_PID" ] || return 0
  sleep 0.2
  kill -TERM "$JACK_PID" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$JACK_PID" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$JACK_PID" 2>/dev/null || true
  wait "$JACK_PID" 2>/dev/null || true
  JACK_PID=""
}
