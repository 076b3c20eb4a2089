#!/usr/bin/env bash
# Lays out every C++ file of the tree by .clang-format.
#   bash scripts/format.sh          # rewrites the files that need it
#   bash scripts/format.sh --check  # changes nothing; fails naming each file that needs it
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
