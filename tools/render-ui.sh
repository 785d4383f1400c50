#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the editor's panel pictures and editing pages, and the Library window, to PNG files.
# Usage: tools/render-ui.sh [OUTPUT_FOLDER] (default build/release/ui-pictures)
# Offscreen by default; set RENDER_UI_XVFB=1 to draw in a real X server (Xvfb) instead, and
# RENDER_UI_PRESET=release-qt6 to draw with the Qt 6 build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${RENDER_UI_PRESET:-release}
out=$(realpath -m "${1:-build/$preset/ui-pictures}")
bin=build/$preset/bin
for target in tovrel-render-ui tovrel-render-library; do
  [ -x "$bin/$target" ] || cmake --build --preset "$preset" -j2 --target "$target"
done
cd "$bin"   # the logo is read from the working folder
if [ "${RENDER_UI_XVFB:-0}" = 1 ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ./tovrel-render-ui "$out"
  xvfb-run -a -s "-screen 0 1280x1024x24" ./tovrel-render-library "$out"
else
  QT_QPA_PLATFORM=offscreen ./tovrel-render-ui "$out"
  QT_QPA_PLATFORM=offscreen ./tovrel-render-library "$out"
fi
echo "render-ui: pictures in $out"
