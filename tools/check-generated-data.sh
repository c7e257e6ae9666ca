#!/usr/bin/env bash
# Checks that the committed data set is what the generator makes now: runs the
# generator into a scratch folder and compares every file it writes with data/.
# Usage: tools/check-generated-data.sh GENERATOR DATA_FOLDER SCRATCH_FOLDER
set -euo pipefail
generator=$1 data=$2 scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch"
"$generator" "$scratch" >/dev/null
status=0
count=0
while IFS= read -r -d '' file; do
  rel=${file#"$scratch"/}
  count=$((count + 1))
  if ! cmp -s "$file" "$data/$rel"; then
    echo "out of date or missing in data/: $rel (run tools/make-data.sh)"
    status=1
  fi
done < <(find "$scratch" -type f -print0)
echo "compared $count generated files"
rm -rf "$scratch"
exit $status
