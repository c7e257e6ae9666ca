#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, then runs each one on its corpus for a while.
# Usage: tools/build-fuzzers.sh [seconds per target (default 30); 0 builds only] [target names...]
# The game library is built with clang in build-fuzz/ (VELDRUNE_FUZZ_BUILD_DIR names
# another folder); each target is linked against it with the library's own link line.
# New interesting inputs land in build-fuzz/corpus/<name>/, crashes in
# build-fuzz/artifacts/; copy a crasher into fuzz/corpus/<name>/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-30}
shift || true
dir=${VELDRUNE_FUZZ_BUILD_DIR:-build-fuzz}
case "$dir" in /*) ;; *) dir="$root/$dir" ;; esac

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELDRUNE_TESTS=OFF -DVELDRUNE_BENCH=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $sanitize -Wno-unknown-warning-option" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $sanitize -Wno-unknown-warning-option" >/dev/null
cmake --build "$dir" --target veldrune_core

# The compile and link settings of the game executable, taken from the generated build.
ninja_value() { # <build statement prefix> <variable>
  awk -v start="$1" -v key="$2" 'index($0, start) == 1 {f = 1} f && $1 == key {sub(/^ *[A-Z_]+ = /, ""); print; exit} f && /^$/ {exit}' "$dir/build.ninja"
}
includes=$(ninja_value "build CMakeFiles/veldrune.dir/platform/main.cpp.o:" INCLUDES)
libraries=$(ninja_value "build veldrune:" LINK_LIBRARIES)
link_flags=$(ninja_value "build veldrune:" LINK_FLAGS)

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for source in fuzz/*_fuzz.cpp; do
    names+=("$(basename "$source" _fuzz.cpp)")
  done
fi

mkdir -p "$dir/fuzzers" "$dir/artifacts"
for name in "${names[@]}"; do
  echo "== building ${name}_fuzz"
  # shellcheck disable=SC2086
  (cd "$dir" && clang++ -std=c++20 -O2 -g -fsanitize=fuzzer $sanitize $includes \
    "$root/fuzz/${name}_fuzz.cpp" -o "fuzzers/${name}_fuzz" $link_flags $libraries -pthread)
done

[ "$seconds" -gt 0 ] || exit 0
# The fuzzers run in a folder of their own whose log files lead nowhere: damaged
# input makes the readers log an error line per run, which would only fill the disk.
run="$dir/run"
mkdir -p "$run"
ln -sf /dev/null "$run/veldrune_error_log.txt"
ln -sf /dev/null "$run/veldrune_debug_log.txt"
failed=()
for name in "${names[@]}"; do
  echo "== running ${name}_fuzz for ${seconds} s"
  mkdir -p "$dir/corpus/$name" "fuzz/corpus/$name"
  log="$dir/fuzzers/${name}.log"
  if ! (cd "$run" && "$dir/fuzzers/${name}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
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
