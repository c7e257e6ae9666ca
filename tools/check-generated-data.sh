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
# Reads the lines of one `diff -rq` ("Files A and B differ", "Only in DIR: NAME"); a
# process per file would take longer than the generator on a loaded machine.
compare() { # <generated folder> <committed folder> <name for messages> <committed extras allowed: 0|1>
  local generated=$1 committed=$2 name=$3 extras_allowed=$4 line rel dir
  count=$((count + $(find "$generated" -type f | wc -l)))
  while IFS= read -r line; do
    case $line in
      "Files $generated/"*" differ")
        rel=${line#"Files $generated/"}
        rel=${rel%" and $committed/"*}
        echo "out of date in $name/: $rel (run tools/make-data.sh)"
        status=1 ;;
      "Only in $generated"*|"Only in $committed"*)
        dir=${line#Only in }
        rel=${dir#*: }
        dir=${dir%%: *}
        if [ "${dir#"$generated"}" != "$dir" ]; then
          dir=${dir#"$generated"}
          echo "missing in $name/: ${dir#/}${dir:+/}$rel (run tools/make-data.sh)"
          status=1
        elif [ "$extras_allowed" = 0 ]; then
          dir=${dir#"$committed"}
          echo "not made by the generator, in $name/: ${dir#/}${dir:+/}$rel (run tools/make-data.sh)"
          status=1
        fi ;;
      *)
        echo "$line"
        status=1 ;;
    esac
  done < <(diff -rq "$generated" "$committed" || true)
}
compare "$scratch/data" "$data" data 1
compare "$scratch/data_audio" "$audio" data_audio 0
echo "compared $count generated files"
rm -rf "$scratch"
exit $status
