#!/usr/bin/env bash
# Installs Varnel's desktop entry and icons for the current user, so the
# desktop shows Varnel with its icon and hands varnel:// sign-in links to it.
# The entry starts the built window of this checkout (build/release).
#
#   bash scripts/install-desktop-entry.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
app=$(realpath -m "${1:-build/release}")/src/varnel
data=${XDG_DATA_HOME:-$HOME/.local/share}
icons=$data/icons/hicolor

install -d "$data/applications"
sed "s|^Exec=varnel |Exec=$app |" packaging/varnel.desktop > "$data/applications/varnel.desktop"
install -D -m 644 src/shell/icons/32x32.png "$icons/32x32/apps/varnel.png"
install -D -m 644 src/shell/icons/128x128.png "$icons/128x128/apps/varnel.png"
install -D -m 644 src/shell/icons/128x128@2x.png "$icons/256x256/apps/varnel.png"
install -D -m 644 src/shell/icons/icon.svg "$icons/scalable/apps/varnel.svg"

# The desktop's caches and scheme table, where the tools for them are installed.
if command -v gtk-update-icon-cache > /dev/null; then
  gtk-update-icon-cache -q -t "$icons" || true
fi
if command -v update-desktop-database > /dev/null; then
  update-desktop-database -q "$data/applications" || true
fi
if command -v xdg-mime > /dev/null; then
  xdg-mime default varnel.desktop x-scheme-handler/varnel
else
  echo "xdg-mime is not installed: varnel:// links open Varnel once it is (apt-get install xdg-utils) and this script runs again."
fi
echo "Installed $data/applications/varnel.desktop (starts $app) and its icons."
