#!/usr/bin/env bash
# Turns a crash report ("vd_crash_*.dmp") into function names with file and line.
#
#   tools/crash-report.sh REPORT [BINARY]
#
# The report names the build that wrote it (its build id) and holds the raw frames,
# with the offset into the executable for those that lie in it; addr2line reads
# them in the matching binary, which must have its debug information (the default
# RelWithDebInfo build has). Without BINARY the binary is looked for by the build
# id: the executable the report names, then the executables beside the report, then
# those in the repository's build folders. A binary with another build id is
# refused: its addresses would name the wrong code. Frames in shared libraries are
# shown as the report's own backtrace line, demangled.
#
# Exit status: 0 with the report printed, 1 when no matching binary is found or the
# report names no build, 2 for a wrong call. Needs binutils (readelf, addr2line,
# c++filt).
set -euo pipefail

usage() {
  echo "usage: $0 REPORT [BINARY]" >&2
  exit 2
}
fail() {
  echo "crash-report: $*" >&2
  exit 1
}

# A path that begins with "-" would be read as an option by the tools below.
as_path() {
  case "$1" in
  -*) printf './%s\n' "$1" ;;
  *) printf '%s\n' "$1" ;;
  esac
}

if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
report=$(as_path "$1")
[ -f "$report" ] || { echo "crash-report: no such report: $report" >&2; exit 2; }
for tool in readelf addr2line c++filt; do
  command -v "$tool" >/dev/null || { echo "crash-report: $tool (binutils) is needed" >&2; exit 2; }
done

# The value of the report's first "NAME: value" line.
field() {
  local name=$1 line
  while IFS= read -r line; do
    if [ "${line%%: *}" = "$name" ] && [ "$line" != "$name" ]; then
      printf '%s\n' "${line#*: }"
      return
    fi
  done <"$report"
}

build_id_of() {
  readelf -n "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Build ID:[[:space:]]*\([0-9a-f]*\).*/\1/p' | head -n 1
}

head -n 1 "$report" | grep -qx 'Veldrune crash report' || fail "not a crash report: $report"
want=$(field "build id")
if [ -z "$want" ] || [ "$want" = unknown ]; then
  fail "the report names no build id, so no binary can be matched to it: $report"
fi

if [ $# -eq 2 ]; then
  binary=$(as_path "$2")
  [ -f "$binary" ] || { echo "crash-report: no such binary: $binary" >&2; exit 2; }
  got=$(build_id_of "$binary")
  [ "$got" = "$want" ] || fail "$binary has build id ${got:-none}, the report was written by build $want"
else
  candidates=()
  named=$(field executable)
  named=${named% (deleted)}
  [ -n "$named" ] && [ "$named" != unknown ] && candidates+=("$(as_path "$named")")
  repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  for folder in "$(as_path "$(dirname "$report")")" "$repo"/build*/; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do
      candidates+=("$file")
    done < <(find "$folder" -maxdepth 1 -type f -perm -u+x -print0 2>/dev/null | sort -z)
  done
  binary=
  for candidate in "${candidates[@]}"; do
    if [ -f "$candidate" ] && [ "$(build_id_of "$candidate")" = "$want" ]; then
      binary=$candidate
      break
    fi
  done
  [ -n "$binary" ] || fail "no binary with build id $want beside the report, at the path it names or in the build folders; name it: $0 REPORT BINARY"
fi

# The frames section and the backtrace lines, one per frame in the same order.
frames=()
symbols=()
section=
while IFS= read -r line; do
  case "$section:$line" in
  *:frames:) section=frames ;;
  *:backtrace:) section=backtrace ;;
  frames:*) frames+=("$line") ;;
  backtrace:*) symbols+=("$line") ;;
  esac
done <"$report"
[ ${#frames[@]} -gt 0 ] || fail "the report lists no frames: $report"

# A return address points after its call: look up the byte before it, so that the
# line is the call's. The faulting instruction itself (the program counter) is
# looked up as it is.
pc=$(field "program counter")
pc=${pc:-none}
lookups=()
for frame in "${frames[@]}"; do
  read -r address offset <<<"$frame"
  if [[ ${offset:-} =~ ^exe\+0x([0-9a-f]+)$ ]]; then
    value=$((16#${BASH_REMATCH[1]}))
    [ "$address" = "$pc" ] || value=$((value - 1))
    lookups+=("$(printf '0x%x' "$value")")
  fi
done

# addr2line prints each address (-a), then function and "file:line" pairs, the
# innermost inlined function first.
lines=()
if [ ${#lookups[@]} -gt 0 ]; then
  mapfile -t lines < <(addr2line -e "$binary" -a -f -C -i "${lookups[@]}")
fi

echo "crash report: $report"
echo "binary: $binary"
for name in version "build id" cause signal "fault address" "program counter" thread; do
  value=$(field "$name")
  [ -z "$value" ] || echo "$name: $value"
done

next=0
for i in "${!frames[@]}"; do
  read -r address offset <<<"${frames[$i]}"
  if [[ ${offset:-} =~ ^exe\+0x ]]; then
    next=$((next + 1)) # the address line of this frame's group
    first=1
    while [ "$next" -lt ${#lines[@]} ] && ! [[ ${lines[$next]} =~ ^0x[0-9a-f]+$ ]]; do
      function=${lines[$next]}
      location=${lines[$((next + 1))]:-??:0}
      location=${location% (discriminator *)}
      if [ "$first" = 1 ]; then
        printf '#%-3s %s in %s at %s\n' "$i" "$address" "$function" "$location"
        first=0
      else
        printf '     %18s (inlined by) %s at %s\n' "" "$function" "$location"
      fi
      next=$((next + 2))
    done
  else
    printf '#%-3s %s in %s\n' "$i" "$address" "$(c++filt <<<"${symbols[$i]:-??}")"
  fi
done
