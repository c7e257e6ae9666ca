#!/usr/bin/env bash
# Builds and runs the benchmarks; extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh plain veldrune_bench
exec ./build/veldrune_bench "$@"
