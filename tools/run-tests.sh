#!/usr/bin/env bash
# Installs what is missing, builds and runs every test:
#   1. every test under AddressSanitizer + UndefinedBehaviorSanitizer, with the
#      play-through's new game, first world to its sphere and ending, the layer
#      link checks, the data set's generator check, and the benchmarks (built, not
#      run);
#   2. the tests that start threads under ThreadSanitizer.
# The game as it ships (-O2) is what tools/run-game.sh builds; the test command
# does not compile the game a third time for it.
# Every build uses clang (tools/build.sh).
# GL tests run against a real context, under Xvfb when there is no display. Each
# stage prints its time. VELDRUNE_SKIP_ASAN=1 or VELDRUNE_SKIP_TSAN=1 leaves that
# stage out; VELDRUNE_ALL_PLAIN_TESTS=1 first builds the shipped build and runs
# every test in it too.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# A compiler cache (ccache, installed with the rest) keyed relative to this checkout,
# so that a fresh clone in another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR=$PWD
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
started=$SECONDS
stage_start=$SECONDS
stage() { # <name>: prints how long the stage that just ended took
  echo "== $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

tools/install-deps.sh
stage "install"

if [ "${VELDRUNE_ALL_PLAIN_TESTS:-0}" = 1 ]; then
  tools/build.sh plain
  stage "plain build"
  tools/with-display.sh ctest --test-dir build --output-on-failure -j "$jobs" --timeout 900
  stage "plain tests"
fi

if [ "${VELDRUNE_SKIP_ASAN:-0}" != 1 ]; then
  tools/build.sh asan
  stage "sanitizer build"
  (
    # Allocations that cannot be served fail as they do without the sanitizer (the
    # crash handler reports "operator new failed") instead of ending the process here.
    # The sanitizer does not follow dynamic TLS blocks (intercept_tls_get_addr=0): with
    # this C library it records some of them with bounds that are not memory, and the
    # leak check at exit then crashes in its tracer ("Tracer caught signal 11"). Such
    # blocks belong to the GL driver; the game's thread-locals are static TLS, which
    # the leak check still scans.
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_init_order=1:allocator_may_return_null=1:intercept_tls_get_addr=0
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
  mapfile -t threaded < <(awk '/^[a-z]/ {print $1}' tools/threaded-tests.txt)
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
