#!/usr/bin/env bash
# Configures and builds one build folder. Usage: tools/build.sh [plain|asan] [targets...]
# plain -> build/, asan -> build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-plain}
shift || true
case "$kind" in
  plain) dir=build; flags=() ;;
  asan)  dir=build-asan; flags=(-DVELDRUNE_SANITIZE=ON -DVELDRUNE_BENCH=OFF) ;;
  *) echo "usage: tools/build.sh [plain|asan] [targets...]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDRUNE_WERROR=ON "${flags[@]}" >/dev/null
cmake --build "$dir" -- "$@"
