#!/usr/bin/env bash
# Builds and runs the benchmarks (the engine ones need a display: Xvfb when there is
# none); extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# CGAL, against which the triangulation is measured, is a benchmark-only package.
if ! dpkg-query -W -f='${Status}' libcgal-dev 2>/dev/null | grep -q "install ok installed"; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends libcgal-dev >/dev/null
  else
    echo "run-bench: libcgal-dev is missing (run as root); the CGAL comparison is left out" >&2
  fi
fi
tools/build.sh plain veldrune_bench
exec tools/with-display.sh ./build/veldrune_bench "$@"
