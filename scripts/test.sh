#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: built
# with g++, built with clang, and built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run). Widget tests run
# offscreen; first, every C++ file is checked against .clang-format.
# TSCSIM_QUICK=1 runs only the g++ build, for a quick check.
# TSCSIM_TSAN=1 runs the third build under ThreadSanitizer in place of the
# plain clang one (both sanitizer builds are clang's, with the same warnings
# as errors, so three builds still keep the run within its time on a 2-core
# machine); any report fails the run.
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

if [ "${TSCSIM_TSAN:-0}" != 1 ]; then
  CXX=clang++ bash scripts/build.sh build-clang
  run_tests build-clang
fi

# Leaks count as reports too; halt_on_error makes the first report fail its test.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
CXX=clang++ bash scripts/build.sh build-sanitize -DTSCSIM_SANITIZE=address -DTSCSIM_BUILD_BENCH=OFF
run_tests build-sanitize

if [ "${TSCSIM_TSAN:-0}" = 1 ]; then
  # The fit's threads, the window's worker and everything else under
  # ThreadSanitizer; its suppressions are for Qt's internals only.
  export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp:print_suppressions=0"
  CXX=clang++ bash scripts/build.sh build-tsan -DTSCSIM_SANITIZE=thread -DTSCSIM_BUILD_BENCH=OFF
  run_tests build-tsan
fi
