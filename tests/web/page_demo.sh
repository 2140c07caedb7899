#!/usr/bin/env bash
# The page in a headless Chromium, served from this machine's loopback: ?demo plays the bot in
# the page, and the summary it puts in the page's title must be the native program's for the
# same level and seed.
# Usage: tests/web/page_demo.sh NATIVE_SORTIE PAGE_FOLDER LEVEL SEED
set -euo pipefail
native=$1 page=$2 level=$3 seed=$4
scratch=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
python3 -u -m http.server --bind 127.0.0.1 --directory "$page" 0 >"$scratch/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$scratch/server.log" | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the page's server did not start:"; cat "$scratch/server.log"; exit 1; }
want=$("$native" demo --level "$level" --seed "$seed" 2>/dev/null) || true
[ -n "$want" ] || { echo "the native demo printed no summary"; exit 1; }
# Chromium as root needs its own sandbox off; the page's timers run on virtual time, so the
# load and the bot's run finish within the budget however busy the machine is.
timeout 120 chromium --headless=new --no-sandbox --disable-gpu --no-first-run --user-data-dir="$scratch/profile" \
  --virtual-time-budget=30000 --dump-dom "http://127.0.0.1:$port/?demo&level=$level&seed=$seed" \
  >"$scratch/dom.html" 2>"$scratch/chromium.log" || { echo "chromium failed:"; tail -20 "$scratch/chromium.log"; exit 1; }
got=$(python3 -c 'import html, re, sys; m = re.search(r"<title>(.*?)</title>", open(sys.argv[1], encoding="utf-8").read(), re.S); print(html.unescape(m.group(1)) if m else "")' "$scratch/dom.html")
if [ "$got" != "$want" ]; then
  echo "level $level, seed $seed: the page's title is not the native summary"
  echo "  native: $want"
  echo "  page:   $got"
  exit 1
fi
