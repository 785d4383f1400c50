#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes a screenshot of the editor as a user sees it: TovrelMiniEditor under Xvfb, tovrel-sim
# playing a controller on a private JACK server, the model chosen in the "Select Device" dialog,
# the "connected" box closed, "Connect OK" in the status bar.
# Usage: TOVREL_JACK_NAME=NAME tools/editor-screenshot.sh [OUTPUT.png] [MODEL]
#   MODEL: quibo (default), orlek, tesmar or zunic. Needs xdotool and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/editor.png}")
model=${2:-quibo}
name=${TOVREL_JACK_NAME:?set TOVREL_JACK_NAME to your JACK server name}
command -v xdotool >/dev/null || { echo "editor-screenshot: xdotool is missing" >&2; exit 1; }
cmake --build --preset release -j2 --target TovrelMiniEditor tovrel-sim >/dev/null

if [ "${EDITOR_SCREENSHOT_INSIDE:-}" != 1 ]; then
  export EDITOR_SCREENSHOT_INSIDE=1
  exec tools/with-jack.sh "$name" xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out" "$model"
fi

bin=build/release/bin
log=$(mktemp)
"$bin/tovrel-sim" --model "$model" >"$log" 2>&1 &
sim=$!
editor=""
cleanup() {  # the editor first, then the simulator, both before the JACK server stops
  if [ -n "$editor" ]; then kill -TERM "$editor" 2>/dev/null || true; wait "$editor" 2>/dev/null || true; fi
  kill -TERM "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -f "$log"
}
trap cleanup EXIT
for _ in $(seq 100); do grep -q ready "$log" && break; sleep 0.05; done
grep -q ready "$log" || { cat "$log" >&2; exit 1; }

(cd "$bin" && exec ./TovrelMiniEditor) >/dev/null 2>&1 &
editor=$!
press() {  # press KEYS in the window named exactly NAME once it shows
  local id
  id=$(timeout 20 xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
  xdotool windowfocus --sync "$id"
  shift
  xdotool key "$@"
}
# The model list has the focus: move down to the model, then confirm.
down=$(case $model in quibo) echo 0 ;; orlek) echo 1 ;; tesmar) echo 2 ;; zunic) echo 3 ;; esac)
keys=(); for _ in $(seq "$down"); do keys+=(Down); done
press "Select Device" "${keys[@]}" Return
press "Device" Return
xdotool mousemove 1270 1014  # off the window: no control drawn as hovered
sleep 0.5
window=$(xdotool search --onlyvisible --name "^Tovrel Mini Editor\$" | head -1)
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "editor-screenshot: $out"
