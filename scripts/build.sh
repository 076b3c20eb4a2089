#!/usr/bin/env bash
# Configures (once) and builds everything.
#   bash scripts/build.sh                       # g++ into build/
#   bash scripts/build.sh DIR [CMAKE ARGS...]    # into DIR, configured with the arguments
# CXX chooses the compiler of a new build folder (CXX=clang++).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$dir"
