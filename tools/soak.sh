#!/usr/bin/env bash
# A long stretch of simulated play (not part of the test command): builds the
# play-through test and runs its disabled soak case, which walks toward random exits,
# opens the map and the game menu, and prints the resident set size and its peak every
# 30 s (both should level off once the larger rooms have been seen), the frames over the 16.7 ms budget after a 30 s warm-up, and any error line;
# a crash ends the run with the game's crash report in the test's working folder.
# Usage: tools/soak.sh [SECONDS]  (default 600); VELDRUNE_BUILD_DIR picks the build.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
build="${VELDRUNE_BUILD_DIR:-build}"
VELDRUNE_BUILD_DIR="$build" tools/build.sh plain app_playthrough_test
cd "$build"
export VELDRUNE_SOAK_SECONDS="$seconds"
exec ../tools/with-display.sh ./app_playthrough_test \
  --gtest_also_run_disabled_tests --gtest_filter='Playthrough.DISABLED_soak'
