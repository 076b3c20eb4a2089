#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: built
# with g++, built with clang, and built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run). Widget tests run
# offscreen; first, every C++ file is checked against .clang-format.
# TSCSIM_QUICK=1 runs only the g++ build, for a quick check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The tree keeps one layout: a file clang-format would change fails the run.
bash scripts/format.sh --check

run_tests() {
  echo "== tests: $1"
  ctest --test-dir "$1" --output-on-failure -j "$(nproc)"
}

bash scripts/build.sh build
run_tests build
if [ "${TSCSIM_QUICK:-0}" = 1 ]; then
  exit 0
fi

CXX=clang++ bash scripts/build.sh build-clang
run_tests build-clang

# Leaks count as reports too; halt_on_error makes the first report fail its test.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
CXX=clang++ bash scripts/build.sh build-sanitize -DTSCSIM_SANITIZE=ON -DTSCSIM_BUILD_BENCH=OFF
run_tests build-sanitize
