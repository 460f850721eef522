#!/usr/bin/env bash
# Renders the icon's PNG sizes from sorvane.svg (needs rsvg-convert, Debian librsvg2-bin).
# The PNGs are committed: run this again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
  rsvg-convert --width "$size" --height "$size" sorvane.svg --output "sorvane-$size.png"
done
