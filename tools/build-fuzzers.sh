#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one on its corpus for a while.
# Usage: tools/build-fuzzers.sh [seconds per target (default 30); 0 builds only] [target names...]
# The targets are configured by CMake (VELDRUNE_LIBFUZZER) in build-fuzz/
# (VELDRUNE_FUZZ_BUILD_DIR names another folder), which lists them in
# fuzz-targets.txt. New interesting inputs land in build-fuzz/corpus/<name>/,
# crashes in build-fuzz/artifacts/; copy a crasher into fuzz/corpus/<name>/ once it
# is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
shift || true
dir=${VELDRUNE_FUZZ_BUILD_DIR:-build-fuzz}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDRUNE_TESTS=OFF -DVELDRUNE_BENCH=OFF -DVELDRUNE_LIBFUZZER=ON >/dev/null
cmake --build "$dir" --target fuzzers

if [ $# -gt 0 ]; then
  names=("$@")
else
  mapfile -t names < <(sed -n 's/_fuzz$//p' "$dir/fuzz-targets.txt")
fi

mkdir -p "$dir/artifacts"
[ "$seconds" -gt 0 ] || exit 0
# The fuzzers run in a folder of their own whose log files lead nowhere: damaged
# input makes the readers log an error line per run, which would only fill the disk.
run="$dir/run"
mkdir -p "$run"
ln -sf /dev/null "$run/veldrune_error_log.txt"
ln -sf /dev/null "$run/veldrune_debug_log.txt"
# Targets that use the data set (fonts, a zone's rooms) find it as the game does.
ln -sfn "$root/data" "$run/data"
failed=()
for name in "${names[@]}"; do
  echo "== running ${name}_fuzz for ${seconds} s"
  mkdir -p "$dir/corpus/$name" "fuzz/corpus/$name"
  log="$dir/artifacts/${name}.log"
  if ! (cd "$run" && "$dir/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$dir/artifacts/${name}-" -print_final_stats=1 \
      "$dir/corpus/$name" "$root/fuzz/corpus/$name" > /dev/null 2> "$log"); then
    failed+=("$name")
    tail -n 40 "$log"
  else
    grep -E "^stat::number_of_executed_units" "$log" || true
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzers that found a problem: ${failed[*]} (inputs in $dir/artifacts/)" >&2
  exit 1
fi
echo "all fuzzers ran clean"
