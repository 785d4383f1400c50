#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the editor's artwork with ImageMagick: the seven button icons (PNG, transparent) and the
# panel logo (BMP). Run it from anywhere; it writes next to itself. The results are committed.
set -euo pipefail
cd "$(dirname "$0")"
ink='#202124'
red='#d93025'
base=(convert -size 640x400 xc:none -fill "$ink" -stroke none)

# A sound wave: line pieces along an arc of radius $3 around ($1, $2), 60 degrees either side.
arc() { awk -v cx="$1" -v cy="$2" -v r="$3" 'BEGIN { for (a = -60; a <= 60; a += 5) { x = cx + r * cos(a * 3.14159265 / 180); y = cy + r * sin(a * 3.14159265 / 180); if (a > -60) printf "line %.1f,%.1f %.1f,%.1f ", px, py, x, y; px = x; py = y } }'; }

"${base[@]}" -draw "polygon 300,40 300,360 40,200" -draw "polygon 600,40 600,360 340,200" \
  PNG32:REWicon.png
"${base[@]}" -draw "polygon 40,40 40,360 300,200" -draw "polygon 340,40 340,360 600,200" \
  PNG32:FFicon.png
"${base[@]}" -draw "roundrectangle 170,50 470,350 24,24" PNG32:stopicon.png
"${base[@]}" -draw "polygon 180,30 180,370 500,200" PNG32:playicon.png
"${base[@]}" -fill "$red" -draw "circle 320,200 320,40" PNG32:recordicon.png
"${base[@]}" -draw "polygon 60,50 60,350 320,200" -fill "$red" -draw "circle 470,200 470,80" \
  PNG32:playrecordicon.png
convert -size 148x110 xc:none -fill black -stroke none \
  -draw "rectangle 10,38 38,72" -draw "polygon 38,38 76,10 76,100 38,72" \
  -fill none -stroke black -strokewidth 7 \
  -draw "stroke-linecap round" -draw "$(arc 78 55 26)" -draw "$(arc 78 55 48)" \
  PNG32:soundiconblack.png

# Logo: the name on the panel's dark face with an amber underline.
convert -size 157x51 xc:'rgb(29,30,34)' \
  -font Liberation-Sans-Bold -pointsize 30 -fill white -gravity west -annotate +10-4 'TOVREL' \
  -fill '#f5a623' -draw 'rectangle 12,40 118,42' \
  -font Liberation-Sans -pointsize 9 -fill '#b0b4bb' -gravity southeast -annotate +8+3 'MIDI' \
  -type TrueColor BMP3:logo.bmp

# The same logo at twice the size, for screens scaled by 2 (Qt picks "@2x" beside logo.bmp).
convert -size 314x102 xc:'rgb(29,30,34)' \
  -font Liberation-Sans-Bold -pointsize 60 -fill white -gravity west -annotate +20-8 'TOVREL' \
  -fill '#f5a623' -draw 'rectangle 24,80 236,84' \
  -font Liberation-Sans -pointsize 18 -fill '#b0b4bb' -gravity southeast -annotate +16+6 'MIDI' \
  -type TrueColor BMP3:logo@2x.bmp
