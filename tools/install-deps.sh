#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building, testing and running the tool set needs on Debian 12 or 13, once.
# Idempotent: a second run only checks.
set -euo pipefail

. /etc/os-release
# The widget style the editor asks for by name exists as a plugin on Debian 12 only; elsewhere
# the editor falls back to the platform's style without a word. Debian 12's jackd2 carries the
# example clients (jack_lsp tells whether a server answers); later releases ship them apart.
release_packages=()
if [ "${VERSION_CODENAME:-}" = bookworm ]; then
  release_packages+=(qt5-style-plugin-plastique)
else
  release_packages+=(jack-example-tools)
fi

packages=(
  cmake ninja-build g++ pkg-config clang libclang-rt-dev "${release_packages[@]}"
  qtbase5-dev qt6-base-dev libqt5svg5-dev qt6-svg-dev
  # The preset library is an SQLite file read through Qt SQL; its driver is a plugin.
  libqt5sql5-sqlite libqt6sql6-sqlite
  librtmidi-dev libasound2-dev libjack-jackd2-dev jackd2
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps imagemagick xdotool
  fonts-liberation fonts-wqy-microhei fonts-dejavu-core
  procps psmisc dpkg-dev file poppler-utils
  qemu-system-x86 busybox-static cpio xz-utils zstd
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to allow realtime scheduling; answer it up front.
echo "jackd2 jackd/tweak_rt_limits boolean false" | "${sudo[@]}" debconf-set-selections
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
