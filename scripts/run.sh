#!/usr/bin/env bash
# Sets up and builds Varnel, then starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

app=build/release/src/varnel
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting Varnel under a virtual X server (xvfb-run)."
  echo "On a desktop, run $app directly."
  exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
