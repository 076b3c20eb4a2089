#!/usr/bin/env bash
# Pictures of the window for the documentation: builds tscsim-screenshots if
# needed and writes the four pictures it takes after a computation with the
# default inputs (docs/settings-tab.png, docs/graph-tab.png,
# docs/graph-readout.png and docs/graph-log.png), and those of the analysis
# window after the four-peak fit and of each method tab (docs/analysis-*.png).
# Needs no display (offscreen platform).
# BUILD_DIR selects the build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build}"
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build_dir" --target tscsim-screenshots
# The Japanese texts are drawn with the IPA fonts; without them the pictures
# would show empty boxes.
if ! fc-list | grep -q IPAPGothic; then
  echo "screenshots: the IPA fonts are missing (bash scripts/setup.sh installs them)" >&2
  exit 1
fi
QT_QPA_PLATFORM=offscreen "$build_dir/ui/tscsim-screenshots" docs
