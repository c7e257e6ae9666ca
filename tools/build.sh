#!/usr/bin/env bash
# Configures and builds one build folder. Usage: tools/build.sh [plain|asan|tsan] [targets...]
#   plain -> build/       the game as shipped
#   asan  -> build-asan/  with AddressSanitizer + UndefinedBehaviorSanitizer (the whole tree)
#   tsan  -> build-tsan/  with ThreadSanitizer
# VELDRUNE_BUILD_DIR names another folder. Every build uses clang: the test command
# builds the game three times, and clang compiles it at -O2 in about 60 % of the
# time g++ 12 takes (the sanitizer builds need clang anyway).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-plain}
shift || true
compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
sanitizer_flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" -DVELDRUNE_TEST_COMPILE_OPTIONS=-O0)
case "$kind" in
  # Line tables only: crash reports still resolve to functions, files and lines,
  # and the compile is about a fifth faster than with full debug information.
  plain) dir=${VELDRUNE_BUILD_DIR:-build}; flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG") ;;
  # The sanitizer builds: line tables, -O1 for the libraries and -O0 for the test
  # sources, which compile in about half the time of -O2 and run fast enough. The
  # address sanitizer build also builds the benchmarks (at -O0: only to build them).
  asan)  dir=${VELDRUNE_BUILD_DIR:-build-asan}; flags=(-DVELDRUNE_SANITIZE=ON -DVELDRUNE_SHARED_TEST_RUNTIME=ON "${sanitizer_flags[@]}") ;;
  # The thread sanitizer runs each threaded test once: the address sanitizer build
  # already runs them twice in shuffled orders.
  tsan)  dir=${VELDRUNE_BUILD_DIR:-build-tsan}; flags=(-DVELDRUNE_TSAN=ON -DVELDRUNE_BENCH=OFF "${sanitizer_flags[@]}"
           -DVELDRUNE_TEST_REPEAT=1) ;;
  *) echo "usage: tools/build.sh [plain|asan|tsan] [targets...]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRUNE_WERROR=ON \
  "${compilers[@]}" "${flags[@]}" >/dev/null
cmake --build "$dir" -- "$@"
