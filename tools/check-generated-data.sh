#!/usr/bin/env bash
# Checks that the committed data set is what the generator makes now: runs the
# generator into a scratch folder and compares every file it writes with data/ and
# data_audio/. The audio folder holds generated files only, so a file there that
# the generator no longer writes is reported too.
# Usage: tools/check-generated-data.sh GENERATOR DATA_FOLDER AUDIO_FOLDER SCRATCH_FOLDER
set -euo pipefail
generator=$1 data=$2 audio=$3 scratch=$4
rm -rf "$scratch"
mkdir -p "$scratch/data" "$scratch/data_audio"
"$generator" "$scratch/data" "$scratch/data_audio" >/dev/null
status=0
count=0
compare() { # <generated folder> <committed folder> <name for messages>
  local generated=$1 committed=$2 name=$3 file rel
  while IFS= read -r -d '' file; do
    rel=${file#"$generated"/}
    count=$((count + 1))
    if ! cmp -s "$file" "$committed/$rel"; then
      echo "out of date or missing in $name/: $rel (run tools/make-data.sh)"
      status=1
    fi
  done < <(find "$generated" -type f -print0)
}
compare "$scratch/data" "$data" data
compare "$scratch/data_audio" "$audio" data_audio
while IFS= read -r -d '' file; do
  rel=${file#"$audio"/}
  if [ ! -f "$scratch/data_audio/$rel" ]; then
    echo "not made by the generator, in data_audio/: $rel (run tools/make-data.sh)"
    status=1
  fi
done < <(find "$audio" -type f -print0)
echo "compared $count generated files"
rm -rf "$scratch"
exit $status
