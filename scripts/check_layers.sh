#!/usr/bin/env bash
# Dependencies point one way: engine <- platform <- game <- apps. A file under src/LAYER may
# include its own layer and the ones to its left, plus system and third-party headers; an
# include that points right, or that climbs out with "..", is printed as FILE:LINE and fails.
# Usage: scripts/check_layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' -o -name '*.ipp' \) \
  -print0 | sort -z | xargs -0 -r awk '
  BEGIN { rank["engine"] = 0; rank["platform"] = 1; rank["game"] = 2; rank["apps"] = 3; bad = 0 }
  FNR == 1 { split(FILENAME, part, "/"); layer = part[2] }
  /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    if (!(layer in rank)) next
    target = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", target)
    sub(/[">].*$/, "", target)
    if (target ~ /(^|\/)\.\.\//) {
      printf "%s:%d: includes \"%s\": name headers from src/, as \"layer/...\"\n", FILENAME, FNR, target
      bad = 1
      next
    }
    top = target
    sub(/\/.*$/, "", top)
    if ((top in rank) && top != target && rank[top] > rank[layer]) {
      printf "%s:%d: %s may not include \"%s\" (the %s layer)\n", FILENAME, FNR, layer, target, top
      bad = 1
    }
  }
  END { exit bad }'
