#!/usr/bin/env bash
# Regenerates the data set (data/) and the audio set (data_audio/) from the
# generator's code.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh plain veldrune_datagen
./build/veldrune_datagen data data_audio
