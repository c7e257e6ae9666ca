#!/usr/bin/env bash
# Builds and runs the benchmarks (the engine ones need a display: Xvfb when there is
# none); extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh plain veldrune_bench
exec tools/with-display.sh ./build/veldrune_bench "$@"
