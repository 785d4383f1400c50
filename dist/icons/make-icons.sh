#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the PNG icons of the desktop entries from the SVG artwork beside this script, at the
# sizes of the hicolor theme (needs rsvg-convert, Debian package librsvg2-bin). The results
# are committed.
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
  for size in 16 32 48 64 128 256; do
    mkdir -p "${size}x${size}"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/${svg%.svg}.png"
  done
done
