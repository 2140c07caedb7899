#!/usr/bin/env bash
# One level and seed of the demo played by the native program and by the browser build under
# Node: the same seed must play the same game, so the summary and every log line must match.
# Usage: tests/web/demo_matches.sh NATIVE_SORTIE WEB_SORTIE_JS LEVEL SEED
set -euo pipefail
native=$1 web=$2 level=$3 seed=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Neither run may touch a player's store: the demo plays on one in memory unless told otherwise.
unset SORTIE_STORE
rc_native=0 rc_web=0
"$native" demo --level "$level" --seed "$seed" >"$scratch/native.out" 2>"$scratch/native.log" || rc_native=$?
node "$web" demo --level "$level" --seed "$seed" >"$scratch/web.out" 2>"$scratch/web.log" || rc_web=$?
status=0
if ! diff -u --label native --label web "$scratch/native.out" "$scratch/web.out"; then
  echo "level $level, seed $seed: the summaries differ"
  status=1
fi
if ! cmp -s "$scratch/native.log" "$scratch/web.log"; then
  diff -u --label native.log --label web.log "$scratch/native.log" "$scratch/web.log" | head -40 || true
  echo "level $level, seed $seed: the logs differ (first lines of the difference above)"
  status=1
fi
if [ "$rc_native" != "$rc_web" ]; then
  echo "level $level, seed $seed: exit status $rc_native natively, $rc_web under Node"
  status=1
fi
[ -s "$scratch/native.out" ] || { echo "level $level, seed $seed: the native demo printed no summary"; status=1; }
exit $status
