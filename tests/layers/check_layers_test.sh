#!/usr/bin/env bash
# The layer check on small trees of its own: a tree whose includes all follow the list passes, and
# each planted fault (an include against the graph, an unknown folder, an engine internal reached
# from outside the engine, a list that points down) fails with its FILE:LINE or folder named.
# Usage: tests/layers/check_layers_test.sh [CHECK_SCRIPT]
set -uo pipefail
check=${1:-$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layers.sh}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# A tree that uses every kind of include the list allows, one file per listed folder.
good_tree() {
  local t=$1
  mkdir -p "$t"/src/{engine/internal,platform/fps,game/{data,app,ads,frontend,mission,bot},apps/render}
  printf '#include <vector>\n#include "engine/internal/world_parts.h"\n' >"$t/src/engine/world.cpp"
  printf '#pragma once\n#include "engine/world.h"\n' >"$t/src/engine/internal/world_parts.h"
  printf '#include "engine/world.h"\n#include "platform/fps/fps.h"\n' >"$t/src/platform/fps/player.cpp"
  printf '#include "platform/fps/fps.h"\n' >"$t/src/game/data/keys.cpp"
  printf '#include "game/data/keys.h"\n' >"$t/src/game/app/audio.cpp"
  printf '#include "game/app/audio.h"\n#include "game/data/keys.h"\n' >"$t/src/game/ads/reward.cpp"
  printf '#include "game/ads/reward.h"\n' >"$t/src/game/frontend/menu.cpp"
  printf '#include "game/frontend/store.h"\n#include "game/ads/reward.h"\n' >"$t/src/game/mission/mission.cpp"
  printf '#include "game/mission/mission.h"\n#include "game/frontend/menu.h"\n' >"$t/src/game/bot/bot.cpp"
  printf '#include "game/bot/bot.h"\n#include "platform/fps/module.h"\n' >"$t/src/game/modules.cpp"
  printf '#include <SDL.h>\n#include "game/modules.h"\n#include "game/bot/bot.h"\n' >"$t/src/apps/demo.cpp"
  printf '#include "engine/view.h"\n' >"$t/src/apps/render/canvas.cpp"
}

# expect NAME WANT_STATUS WANT_TEXT FILE CONTENT: a good tree with FILE (under src/) written as
# CONTENT; the check must end with WANT_STATUS and, when WANT_TEXT is set, print a line holding it.
expect() {
  local name=$1 want_status=$2 want_text=$3 file=$4 content=$5
  local t="$scratch/$name"
  good_tree "$t"
  if [ -n "$file" ]; then
    mkdir -p "$(dirname "$t/src/$file")"
    printf '%b' "$content" >"$t/src/$file"
  fi
  local out status
  out=$(bash "$check" "$t" 2>&1)
  status=$?
  if [ "$status" -ne "$want_status" ]; then
    echo "FAIL $name: exit $status, expected $want_status; output:"
    echo "$out"
    failures=$((failures + 1))
  elif [ -n "$want_text" ] && ! grep -qF -- "$want_text" <<<"$out"; then
    echo "FAIL $name: no line holding: $want_text; output:"
    echo "$out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect good_tree_passes 0 "" "" ""
expect lower_module_includes_higher 1 \
  'src/game/ads/pay.cpp:2: game/ads may not include "game/mission/GameManager.h" (game/mission)' \
  game/ads/pay.cpp '#include "game/data/keys.h"\n#include "game/mission/GameManager.h"\n'
expect module_includes_the_bot 1 'src/game/mission/m.cpp:1: game/mission may not include "game/bot/bot.h"' \
  game/mission/m.cpp '#include "game/bot/bot.h"\n'
expect module_includes_the_module_list 1 'src/game/data/d.cpp:1: game/data may not include "game/modules.h" (game)' \
  game/data/d.cpp '#include "game/modules.h"\n'
expect engine_includes_platform 1 'src/engine/e.cpp:3: engine may not include "platform/fps/fps.h" (platform); it may include nothing else' \
  engine/e.cpp '#include <map>\n\n#include "platform/fps/fps.h"\n'
expect platform_includes_game 1 'src/platform/fps/w.cpp:1: platform may not include "game/data/keys.h" (game/data)' \
  platform/fps/w.cpp '#include "game/data/keys.h"\n'
expect include_climbs_out 1 'src/game/app/a.cpp:1: includes "../mission/x.h": name headers from src/' \
  game/app/a.cpp '#include "../mission/x.h"\n'
expect unknown_top_folder 1 'src/tools: a folder the layer list does not know' \
  tools/gen/make.cpp '#include "engine/world.h"\n'
expect unknown_game_folder 1 'src/game/newthing: a folder the layer list does not know' \
  game/newthing/thing.cpp '#include "engine/world.h"\n'
expect unknown_folder_of_empty_files 1 'src/game/later: a folder the layer list does not know' \
  game/later/todo.h ''
expect file_outside_every_folder 1 'src/main.cpp: outside every folder of the layer list' \
  main.cpp 'int main() {}\n'
expect engine_internal_from_platform 1 \
  'src/platform/fps/x.cpp:1: platform may not include "engine/internal/world_parts.h": the headers under src/engine/internal/ are private to engine' \
  platform/fps/x.cpp '#include "engine/internal/world_parts.h"\n'
expect engine_internal_from_game 1 'src/game/mission/y.h:2: game/mission may not include "engine/internal/a.h"' \
  game/mission/y.h '#pragma once\n#  include <engine/internal/a.h>\n'
expect engine_internal_from_engine 0 "" engine/frame.cpp '#include "engine/internal/world_parts.h"\n'
expect subfolder_of_a_module 0 "" game/mission/topics/end.cpp '#include "game/ads/reward.h"\n'

# A list that lets a lower module include a higher one would make a cycle: the check refuses the
# list itself.
cycle_script="$scratch/cycle_check.sh"
sed -E 's|^(game/data[[:space:]]+engine platform)$|\1 game/mission|' "$check" >"$cycle_script"
if cmp -s "$check" "$cycle_script"; then
  echo "FAIL list_pointing_down: the data line of the list was not found to edit"
  failures=$((failures + 1))
else
  check=$cycle_script expect list_pointing_down 1 \
    '"game/data" may include only folders listed above it, not "game/mission"' "" ""
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
