#!/usr/bin/env bash
# Installs what is missing, builds, and starts tscsim.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/ui/tscsim
fi
echo "No display here, so the window cannot open; the default curve from tscsim-curve follows (open the window with build/ui/tscsim on a desktop session)."
exec build/cli/tscsim-curve
