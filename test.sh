#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)

run_preset() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  QT_QPA_PLATFORM=offscreen tools/with-jack.sh "${TOVREL_JACK_NAME:-tvjack-test}" ctest --preset "$preset" -j "$jobs"
}

presets=(release)
[ "${TOVREL_SANITIZERS:-1}" = 1 ] && presets+=(asan tsan)
for preset in "${presets[@]}"; do run_preset "$preset"; done
echo "== all tests passed (${presets[*]})"
