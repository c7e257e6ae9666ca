#!/usr/bin/env bash
# Damages the game's files one at a time and runs the game on each damaged copy (not
# part of the test command). The files are those of data/ and data_audio/ and the
# preference files that a played game leaves (settings, achievements, statistics,
# the save slot and its cache copies). A damage is one of:
#   flip      every 32nd byte inverted, from byte 16 on (the first byte of small files)
#   zero      every byte 0, the size kept
#   truncate  the first half kept
#   fifo      the file replaced by a named pipe that nobody writes
# Each run starts the game headless (the DamagedData case of app_playthrough_test),
# starts a new game (or continues the saved one) and must end within the time limit:
# in play, showing a message, or refusing to start with its message box (exit status
# 2). A run past the limit is a HANG, one that ends in a signal or a crash report a
# CRASH, one that stops short of play without a message STUCK. A run that played
# without a single error line beyond those of the undamaged run is SILENT: the damage
# was accepted without a word (harmless for a flipped pixel, worth a look for a
# number); one that played without reading the file at all (its access time did not
# move; a named pipe nobody opened) is "unread" and says nothing of the file. One
# line per run, then a summary; the lines are also kept in the report.
#
# Usage: tools/damage-data.sh [-j JOBS] [-t SECONDS] [-s COUNT] [-k KINDS] [-o REPORT] [REGEX]
#   -j JOBS     runs side by side, each on its own Xvfb display (default 3)
#   -t SECONDS  time a run may take (default 90)
#   -s COUNT    at most COUNT files of each extension, spread over the sorted list
#               (default: every file)
#   -k KINDS    damages, comma separated (default flip,zero,truncate,fifo)
#   -o REPORT   report file (default build/damage-data/report.txt)
#   REGEX       only files whose path (data/..., data_audio/..., prefs/...) matches
# VELDRUNE_BUILD_DIR picks the build (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=3
limit=90
sample=0
kinds=flip,zero,truncate,fifo
report=""
while getopts "j:t:s:k:o:" option; do
  case "$option" in
    j) jobs=$OPTARG ;;
    t) limit=$OPTARG ;;
    s) sample=$OPTARG ;;
    k) kinds=$OPTARG ;;
    o) report=$OPTARG ;;
    *) sed -n '2,27p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter="${1:-.}"

build="${VELDRUNE_BUILD_DIR:-build}"
VELDRUNE_BUILD_DIR="$build" tools/build.sh plain app_playthrough_test >/dev/null
binary="$root/$build/app_playthrough_test"
work="$root/$build/damage-data"
report="${report:-$work/report.txt}"
rm -rf "$work"
mkdir -p "$work"

# [SECTION] Displays: one Xvfb per job, stopped when the script ends.
display_pids=()
stop_displays() {
  for pid in "${display_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_displays EXIT
first_display=$(( 100 + $$ % 400 ))
for ((j = 0; j < jobs; j++)); do
  Xvfb ":$((first_display + j))" -screen 0 1280x720x24 +extension GLX +render -noreset >/dev/null 2>&1 &
  display_pids+=("$!")
done
sleep 2
export LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 VELDRUNE_NO_MESSAGE_BOXES=1
# The test binary's own temporary folder (left behind by a run that is killed).
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

# [SECTION] One run of the game in a job's folder: prints "<outcome> <seconds>".
# The folder holds data/, data_audio/ and xdg/ (the preference folder).
run_game() { # <job> <folder> [zone the new game starts in]
  local job=$1 folder=$2 zone=${3:-} started rc outcome
  rm -f "$folder"/veldrune_error_log.txt "$folder"/veldrune_debug_log.txt "$folder"/vd_crash_*
  started=$(date +%s.%N)
  set +e
  ( cd "$folder" && DISPLAY=":$((first_display + job))" VELDRUNE_DAMAGE_FOLDER="$folder" \
      VELDRUNE_DAMAGE_ZONE="$zone" \
      timeout -k 5 "$limit" "$binary" --gtest_also_run_disabled_tests \
      --gtest_filter='DamagedData.DISABLED_startsAndLoads' --gtest_repeat=1 >"$folder/out.txt" 2>&1 )
  rc=$?
  set -e
  local seconds
  seconds=$(echo "$(date +%s.%N) - $started" | bc)
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    outcome=HANG
  elif compgen -G "$folder/vd_crash_*" >/dev/null || [ "$rc" -gt 128 ]; then
    outcome=CRASH
  elif grep -aq "damaged data run: played" "$folder/out.txt"; then
    outcome=played
  elif grep -aq "damaged data run: message" "$folder/out.txt"; then
    outcome=message
  elif [ "$rc" = 2 ] && ! grep -aq "damaged data run:" "$folder/out.txt"; then
    outcome=refused
  else
    outcome=STUCK
  fi
  printf '%s %.1f\n' "$outcome" "$seconds"
}

# The error lines of a run without their time stamps, in the order written.
error_lines() { # <folder>
  [ -f "$1/veldrune_error_log.txt" ] || return 0
  sed -e 's/^\[[^]]*\] Error: //' "$1/veldrune_error_log.txt"
}

# The world a new game must start in so that the damaged file is read: the zone of a
# file in a world's own folder, when a new game can start there (worlds.clt names it).
zone_of() { # <file>
  local zone
  case "$1" in
    data/world/*/*) zone=${1#data/world/}; zone=${zone%%/*} ;;
    *) return 0 ;;
  esac
  if grep -qx "n=$zone" "$root/data/world/worlds.clt"; then
    echo "$zone"
  fi
}

# [SECTION] The damages
damage() { # <kind> <file>
  local kind=$1 file=$2 size
  size=$(stat -c %s "$file")
  case "$kind" in
    flip) python3 - "$file" <<'PY'
import sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
start = 16 if len(data) > 16 else 0
for i in range(start, len(data), 32):
    data[i] ^= 0xFF
open(path, 'wb').write(bytes(data))
PY
      ;;
    zero) head -c "$size" /dev/zero >"$file.damaged" && mv "$file.damaged" "$file" ;;
    truncate) truncate -s $((size / 2)) "$file" ;;
    fifo) rm -f "$file" && mkfifo "$file" ;;
  esac
}

# [SECTION] The undamaged run: its time, its error lines, and the preference files of
# a played game (the originals of the preference damages).
base="$work/base"
mkdir -p "$base/xdg"
cp -r data data_audio "$base/"
read -r base_outcome base_seconds < <(run_game 0 "$base")
if [ "$base_outcome" != played ]; then
  echo "The undamaged run did not reach play ($base_outcome); see $base/out.txt" >&2
  exit 1
fi
error_lines "$base" | sort -u >"$work/base-errors.txt"
prefs="$work/prefs"
cp -r "$base/xdg" "$prefs"
echo "undamaged run: $base_outcome in $base_seconds s; $(wc -l <"$work/base-errors.txt") error lines"

# [SECTION] The list of files
list="$work/files.txt"
{
  git ls-files data data_audio
  (cd "$prefs" && find . -type f | sed 's|^\./|prefs/|')
} | grep -E -- "$filter" | sort >"$list.all" || true
if [ "$sample" -gt 0 ]; then
  # COUNT files of each extension, spread evenly over its sorted list.
  awk -v n="$sample" '
    { ext = $0; sub(/.*\//, "", ext); if (ext ~ /\./) sub(/.*\./, "", ext); else ext = "(none)"
      files[ext, ++count[ext]] = $0 }
    END { for (e in count) { c = count[e]; k = (c < n) ? c : n
            for (i = 0; i < k; i++) print files[e, int(i * c / k) + 1] } }' "$list.all" | sort >"$list"
else
  cp "$list.all" "$list"
fi
IFS=, read -r -a kind_list <<<"$kinds"
echo "$(wc -l <"$list") files x ${#kind_list[@]} damages, $jobs at a time, $limit s each" >&2

# [SECTION] The runs: each job takes every jobs-th (file, damage) pair.
run_job() { # <job>
  local job=$1 folder="$work/job$1" index=0 file kind target original outcome seconds extra first
  mkdir -p "$folder"
  cp -r data data_audio "$folder/"
  while read -r file; do
    for kind in "${kind_list[@]}"; do
      index=$((index + 1))
      [ $(((index - 1) % jobs)) = "$job" ] || continue
      rm -rf "$folder/xdg"
      case "$file" in
        prefs/*) cp -r "$prefs" "$folder/xdg"; target="$folder/xdg/${file#prefs/}"; original="$prefs/${file#prefs/}" ;;
        *) mkdir -p "$folder/xdg"; target="$folder/$file"; original="$root/$file" ;;
      esac
      damage "$kind" "$target"
      # An access time in the past: a run that reads the file moves it to now.
      [ "$kind" = fifo ] || touch -a -d '2000-01-01 00:00:00' "$target"
      read -r outcome seconds < <(run_game "$job" "$folder" "$(zone_of "$file")")
      read_by_run=yes
      if [ "$kind" != fifo ] && [ "$(stat -c %X "$target")" -lt 1000000000 ]; then
        read_by_run=no
      fi
      rm -f "$target" && cp "$original" "$target"
      extra=$(error_lines "$folder" | grep -avxF -f "$work/base-errors.txt" || true)
      if [ "$outcome" = played ] && [ -z "$extra" ]; then
        if [ "$kind" = fifo ] || [ "$read_by_run" = no ]; then
          outcome=unread
        else
          outcome=SILENT
        fi
      fi
      first=$(printf '%s\n' "$extra" | head -n 1)
      printf '%-8s %-9s %6s s  %s  | %s\n' "$outcome" "$kind" "$seconds" "$file" "$first"
      if [ "$outcome" = HANG ] || [ "$outcome" = CRASH ] || [ "$outcome" = STUCK ]; then
        cp "$folder/out.txt" "$work/$(echo "$file-$kind" | tr '/' '_').out.txt"
      fi
    done
  done <"$list"
}

job_pids=()
for ((j = 0; j < jobs; j++)); do
  run_job "$j" >"$work/job$j.txt" &
  job_pids+=("$!")
done
wait "${job_pids[@]}" # not the displays, which run until the script ends
cat "$work"/job*.txt | sort -k4 >"$report"
cat "$report"

echo
echo "== summary ($report)"
for outcome in HANG CRASH STUCK SILENT played message refused unread; do
  printf '%-8s %d\n' "$outcome" "$(awk -v o="$outcome" '$1 == o' "$report" | wc -l)"
done
echo "slowest runs:"
sort -k3 -n -r "$report" | head -n 5
if awk '$1 == "HANG" || $1 == "CRASH" || $1 == "STUCK"' "$report" | grep -q .; then
  exit 1
fi
