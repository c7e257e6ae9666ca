#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the plain build (g++) first,
# then the sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer),
# then the tests that start threads under ThreadSanitizer. GL tests run against a
# real context, under Xvfb when there is no display. Each stage prints its time.
# VELDRUNE_SKIP_ASAN=1 or VELDRUNE_SKIP_TSAN=1 leaves that stage out.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
started=$SECONDS
stage_start=$SECONDS
stage() { # <name>: prints how long the stage that just ended took
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

tools/install-deps.sh
stage "install"

tools/build.sh plain
stage "plain build"
tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
stage "plain tests"

if [ "${VELDRUNE_SKIP_ASAN:-0}" != 1 ]; then
  tools/build.sh asan
  stage "sanitizer build"
  (
    # Allocations that cannot be served fail as they do without the sanitizer (the
    # crash handler reports "operator new failed") instead of ending the process here.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:allocator_may_return_null=1
    export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Mesa's software rasterizer without worker threads: LeakSanitizer's check at
    # exit can crash while it suspends threads that are still winding down.
    export LP_NUM_THREADS=0
    tools/with-display.sh ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
  )
  stage "sanitizer tests"
fi

if [ "${VELDRUNE_SKIP_TSAN:-0}" != 1 ]; then
  # The tests whose code runs on more than one thread (the list is in the file).
  mapfile -t threaded < <(grep -v '^#' tools/threaded-tests.txt)
  tools/build.sh tsan "${threaded[@]}"
  stage "thread sanitizer build"
  (
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp
    export LP_NUM_THREADS=0
    regex=$(IFS='|'; echo "^(${threaded[*]})\$")
    tools/with-display.sh ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -R "$regex"
  )
  stage "thread sanitizer tests"
fi
echo "== all stages: $((SECONDS - started)) s"
