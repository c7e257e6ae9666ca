#!/usr/bin/env bash
# Checks every project include against the layer table (tools/layers.txt): a file
# may include headers of its own layer and of the layers listed before it. Sources
# are checked by their folder, tests by the folder they mirror (tests/<folder>/),
# fuzz targets as game code and benchmarks as app code. Prints each wrong-way
# include as "file:line: includes <header> (<layer> above <layer>)" and exits 1
# when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

awk '
  FNR == NR {
    if ($0 ~ /^[a-z]/) {
      for (i = 2; i <= NF; ++i) rank[$i] = NR; layer[NR] = $1
    }
    next
  }
  FNR == 1 {
    path = FILENAME; sub(/^\.\//, "", path)
    n = split(path, part, "/")
    top = part[1]
    if (top == "tests") top = (part[2] == "support") ? "render" : part[2]
    else if (top == "fuzz") top = "objects"
    else if (top == "bench") top = "app"
    own = (top in rank) ? rank[top] : 0
  }
  own && /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    folder = header; sub(/\/.*$/, "", folder)
    if ((folder in rank) && rank[folder] > own) {
      printf "%s:%d: includes %s (%s above %s)\n", path, FNR, header, layer[rank[folder]], layer[own]
      bad = 1
    }
  }
  END { exit bad }
' tools/layers.txt $(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' ':!:data/*' ':!:data_audio/*' 2>/dev/null || find . -name '*.cpp' -o -name '*.h')
