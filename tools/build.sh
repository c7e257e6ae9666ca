#!/usr/bin/env bash
# Configures and builds one build folder. Usage: tools/build.sh [plain|asan] [targets...]
# plain -> build/, asan -> build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer);
# VELDRUNE_BUILD_DIR names another folder.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-plain}
shift || true
case "$kind" in
  plain) dir=${VELDRUNE_BUILD_DIR:-build}; flags=() ;;
  asan)  dir=${VELDRUNE_BUILD_DIR:-build-asan}; flags=(-DVELDRUNE_SANITIZE=ON -DVELDRUNE_BENCH=OFF) ;;
  *) echo "usage: tools/build.sh [plain|asan] [targets...]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRUNE_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -- "$@"
