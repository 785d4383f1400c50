#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of the tool set (the four programs with their desktop entries,
# icons, manual pages and bash completion): build/package/tovrel_VERSION_ARCH.deb. Installs
# what building needs first. Usage: tools/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
cpack --preset package >/dev/null
deb=$(ls -t build/package/tovrel_*.deb | head -1)
echo "package: $deb"
