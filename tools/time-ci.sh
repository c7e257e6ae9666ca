#!/usr/bin/env bash
# Times the test command as CI runs it: a fresh clone of the current commit in a
# temporary folder, pinned to two cores, with an empty compiler cache (cold), then
# once more from a fresh clone in the same folder with the cache the first run
# filled (warm). Prints each run's stage table. Not part of the test command.
# (The clang builds' precompiled headers name their folder, so their objects are
# reused only by a clone in the same folder.)
# Usage: tools/time-ci.sh [cold|warm|both] [cores]   (default: both 0,1)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-both}
cores=${2:-0,1}
commit=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/veldrune-ci-XXXXXX")
export CCACHE_DIR=$work/ccache
echo "time-ci: commit $commit on cores $cores, in $work"

run() { # <label>: clones afresh and runs .ci/run there
  local clone=$work/repo
  rm -rf "$clone"
  git clone -q "$PWD" "$clone"
  git -C "$clone" checkout -q "$commit"
  local log=$work/$1.log
  if ! (cd "$clone" && taskset -c "$cores" bash .ci/run >"$log" 2>&1); then
    echo "time-ci: the $1 run failed; its log is $log" >&2
    return 1
  fi
  echo "-- $1"
  grep '^== ' "$log"
}

case "$mode" in
  cold) run cold ;;
  warm) run cold >/dev/null && run warm ;;
  both) run cold && run warm ;;
  *) echo "usage: tools/time-ci.sh [cold|warm|both] [cores]" >&2; exit 2 ;;
esac
