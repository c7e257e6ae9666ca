#!/usr/bin/env bash
# Installs what is missing, builds and starts the game from the repository root
# (where it finds data/ and data_audio/), under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh plain veldrune
exec tools/with-display.sh ./build/veldrune
