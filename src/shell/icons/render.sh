#!/usr/bin/env bash
# Renders icon.svg into the application icons beside it: the PNGs the window
# and the desktop use, and the ICO and ICNS forms of other desktops. Needs the
# Debian packages librsvg2-bin, icoutils and icnsutils; the outputs are kept in
# the repository, so a build never runs this.
set -euo pipefail
cd "$(dirname "$0")"
rsvg-convert -w 32 -h 32 icon.svg -o 32x32.png
rsvg-convert -w 128 -h 128 icon.svg -o 128x128.png
rsvg-convert -w 256 -h 256 icon.svg -o 128x128@2x.png
icotool -c -o icon.ico 32x32.png -r 128x128.png -r 128x128@2x.png
png2icns icon.icns 32x32.png 128x128.png 128x128@2x.png >/dev/null
