#!/usr/bin/env bash
# Builds and runs the benchmarks (the engine ones need a display: Xvfb when there is
# none); extra arguments go to Google Benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# The peers some benchmarks measure the game's code against are benchmark-only
# packages: CGAL's Delaunay triangulation (the triangulation benchmark) and
# Boost.Geometry's packed R-tree (the quad tree's view and radius queries). Without
# them those groups have no baseline, and the benchmark program says so.
peers=(libcgal-dev libboost-dev)
missing=()
for package in "${peers[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "run-bench: ${missing[*]} missing (run as root); the comparisons against them are left out" >&2
  fi
fi
tools/build.sh plain veldrune_bench
exec tools/with-display.sh ./build/veldrune_bench "$@"
