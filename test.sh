#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs the whole test suite. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)

run_preset() {
  local preset=$1; shift
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  QT_QPA_PLATFORM=offscreen tools/with-jack.sh "${TOVREL_JACK_NAME:-tvjack-test}" \
    ctest --preset "$preset" -j "$jobs" "$@"
}

run_preset release
# The end-to-end tests once more over the kernel's ALSA sequencer, in a small QEMU machine (its
# processor is emulated; all the tests over real ports run there, one at a time). They count the
# ports they see, so the machine has no card port for them; the ALSA tests of their own get one.
echo "== release: end-to-end tests over ALSA"
# A machine that hangs is stopped rather than left to eat the run's time.
export TOVREL_VM_TIMEOUT=${TOVREL_VM_TIMEOUT:-1800}
QT_QPA_PLATFORM=offscreen TOVREL_VM_VIRMIDI=0 tools/with-alsa-vm.sh \
  ctest --preset release -L e2e -LE alsa
TOVREL_VM_VIRMIDI=1 tools/with-alsa-vm.sh ctest --preset release -L alsa
# The same suite built with Qt 6 (the e2e tests included).
run_preset release-qt6
if [ "${TOVREL_SANITIZERS:-1}" = 1 ]; then
  run_preset asan
  # Under ThreadSanitizer a JACK client is too slow for the first cycles of the graph and loses
  # messages, so the tests over real ports run in the two presets above; the threads of the port
  # layer, the link and the workers are checked here on the in-memory bus.
  run_preset tsan -LE e2e
  echo "== all tests passed (release, release-qt6, asan, tsan)"
else
  echo "== all tests passed (release, release-qt6)"
fi
