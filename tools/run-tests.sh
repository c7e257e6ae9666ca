#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the plain build first,
# then the sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer).
# GL tests run against a real context, under Xvfb when there is no display.
# Set VELDRUNE_SKIP_ASAN=1 to run the plain build only.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
jobs=$(nproc)

tools/build.sh plain
tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300

if [ "${VELDRUNE_SKIP_ASAN:-0}" != 1 ]; then
  tools/build.sh asan
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1
  export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Mesa's software rasterizer without worker threads: LeakSanitizer's check at
  # exit can crash while it suspends threads that are still winding down.
  export LP_NUM_THREADS=0
  tools/with-display.sh ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
fi
