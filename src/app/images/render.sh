#!/bin/sh
# Renders the button pictures and the window icon from their SVG sources.
# Run after editing an SVG; the PNGs are committed so the build needs no SVG support.
set -e
cd "$(dirname "$0")"
for name in add remove up down lock_closed lock_open lock_warning; do
  rsvg-convert -w 24 -h 24 "$name.svg" -o "$name.png"
  rsvg-convert -w 48 -h 48 "$name.svg" -o "$name@2x.png"
done
for size in 16 32 64 128; do
  rsvg-convert -w $size -h $size folioweave.svg -o "folioweave_$size.png"
done
