#!/usr/bin/env bash
# Which folder of src/ may include which, read from the one list below. Dependencies point one
# way: each line names the folders its files may include besides their own, and only folders on
# lines above it, so the graph has no cycle (a line that names a folder below it fails the check).
#
# A file belongs to the longest listed folder that holds it. A folder that has listed folders
# inside it (src/game) knows no others: a file in an unlisted folder under it fails, as does one
# under src/ outside every listed folder. A private folder's headers may be included only from
# files of its owner. Includes of system and third-party headers are not looked at; one that
# climbs out with ".." fails. Every failure is printed as FILE:LINE (or FOLDER) with the reason.
#
# Usage: scripts/check_layers.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# FOLDER         MAY INCLUDE, besides itself
list='
engine
platform         engine
game/data        engine platform
game/app         engine platform game/data
game/ads         engine platform game/data game/app
game/frontend    engine platform game/data game/app game/ads
game/mission     engine platform game/data game/app game/ads game/frontend
game/bot         engine platform game/data game/app game/ads game/frontend game/mission
game             engine platform game/data game/app game/ads game/frontend game/mission game/bot
apps             engine platform game game/data game/app game/ads game/frontend game/mission game/bot
'
# PRIVATE FOLDER   OWNER
private='
engine/internal    engine
'

find src -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' -o -name '*.ipp' \) \
  -print0 | sort -z | xargs -0 -r awk -v list="$list" -v private="$private" '
  function unit_of(path,    best, u) {  # the longest listed folder holding path ("" for none)
    best = ""
    for (u in allowed) if (index(path, u "/") == 1 && length(u) > length(best)) best = u
    return best
  }
  function fail(msg) { print msg; bad = 1 }
  function judge(file,    rel, dir, inner, layer, known) {  # sets layer_of[file], known_of[file]
    rel = file
    sub(/^src\//, "", rel)
    dir = rel
    if (!sub(/\/[^\/]*$/, "", dir)) dir = ""
    layer = unit_of(rel)
    known = layer != ""
    if (known && (layer in closed) && dir != layer) {
      # Under a closed folder, the file must sit in the folder itself or in a listed one.
      inner = substr(dir, length(layer) + 2)
      sub(/\/.*$/, "", inner)
      if (!((layer "/" inner) in allowed)) known = 0
      dir = layer "/" inner
    }
    if (!known) {
      if (dir == "") {
        fail(file ": outside every folder of the layer list; put it in a listed folder")
      } else {
        if (layer == "") sub(/\/.*$/, "", dir)
        if (!(dir in unknown))
          fail("src/" dir ": a folder the layer list does not know (" file " is in it); add it to the list in " \
               "scripts/check_layers.sh with what it may include")
        unknown[dir] = 1
      }
    }
    layer_of[file] = layer
    known_of[file] = known
  }
  BEGIN {
    bad = 0
    n = split(list, lines, "\n")
    for (i = 1; i <= n; i++) {
      if (split(lines[i], word, " ") == 0) continue
      u = word[1]
      if (u in allowed) fail("scripts/check_layers.sh: \"" u "\" is listed twice")
      allowed[u] = " "
      for (j = 2; j in word; j++) {
        if (!(word[j] in allowed))
          fail("scripts/check_layers.sh: \"" u "\" may include only folders listed above it, not \"" word[j] "\"")
        allowed[u] = allowed[u] word[j] " "
      }
    }
    for (u in allowed) {  # a folder with listed folders inside it knows no others
      p = u
      while (sub(/\/[^\/]*$/, "", p)) if (p in allowed) closed[p] = 1
    }
    n = split(private, lines, "\n")
    for (i = 1; i <= n; i++) if (split(lines[i], word, " ") == 2) owner[word[1]] = word[2]
    for (i = 1; i < ARGC; i++) judge(ARGV[i])
  }
  FNR == 1 { layer = layer_of[FILENAME]; known = known_of[FILENAME] }
  /^[ \t]*#[ \t]*include[ \t]*[<"]/ {
    if (!known) next
    target = $0
    sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", target)
    sub(/[">].*$/, "", target)
    if (target ~ /(^|\/)\.\.\//) {
      fail(FILENAME ":" FNR ": includes \"" target "\": name headers from src/, as \"layer/...\"")
      next
    }
    for (p in owner) {
      if (index(target, p "/") == 1 && layer != owner[p] && index(layer, owner[p] "/") != 1)
        fail(FILENAME ":" FNR ": " layer " may not include \"" target "\": the headers under src/" p "/ are private to " owner[p])
    }
    to = unit_of(target)
    if (to == "" || to == layer) next
    if (index(allowed[layer], " " to " ") == 0)
      fail(FILENAME ":" FNR ": " layer " may not include \"" target "\" (" to "); it may include " \
           (allowed[layer] == " " ? "nothing else" : substr(allowed[layer], 2, length(allowed[layer]) - 2)))
  }
  END { exit bad }' || exit 1
