#!/usr/bin/env bash
# Renders the artwork to the PNGs shipped beside the program and to the
# desktop icon in the hicolor theme's sizes (needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 256 -h 256 program.svg -o ../program.png
rsvg-convert -w 410 -h 135 title.svg -o ../title.png
rsvg-convert -w 300 -h 300 molvi.svg -o ../molvi.png
for size in 16 22 24 32 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" program.svg -o "../../../packaging/icons/molviProgram-$size.png"
done
