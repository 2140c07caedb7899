#!/usr/bin/env bash
# The browser test (tests/web/browser_test.mjs): the built page played in Debian's headless
# chromium, driven by playwright-core. The driver comes from the npm registry at the version that
# tests/web/package-lock.json pins, installed once per build folder into build/web/npm (never
# globally, no install scripts run, no browser downloaded: the one of deps/apt.txt is used).
#   scripts/browser_test.sh --install    only installs the driver
#   scripts/browser_test.sh [PAGE_DIR]   (default build/web/page; SORTIE_CHROMIUM names a browser,
#                                        SORTIE_NATIVE the native program whose pictures try its checks)
# SORTIE_PHONE_SHOT=FILE.png keeps the phone-sized capture of the mission view (docs/web_phone.png).
set -euo pipefail
cd "$(dirname "$0")/.."
page=${1:-build/web/page}
tools=build/web/npm

install_driver() {
  mkdir -p "$tools"
  if ! cmp -s tests/web/package-lock.json "$tools/package-lock.json" || [ ! -d "$tools/node_modules/playwright-core" ]; then
    cp tests/web/package.json tests/web/package-lock.json "$tools/"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$tools" --ignore-scripts --no-audit --no-fund --loglevel=error
  fi
}
if [ "${1:-}" = --install ]; then
  install_driver
  exit 0
fi

# The server's own test needs no browser.
node --test tests/web/static_server_test.mjs

chromium=${SORTIE_CHROMIUM:-$(command -v chromium || true)}
if [ -z "$chromium" ]; then
  echo "browser test: no chromium on PATH (Debian package chromium, in deps/apt.txt); SORTIE_CHROMIUM names another" >&2
  exit 1
fi

install_driver

# The test's checks of the screens, on the native program's pictures of them.
native=${SORTIE_NATIVE:-build/default/src/apps/sortie}
if [ -x "$native" ]; then
  SORTIE_NATIVE=$native SORTIE_PLAYWRIGHT=$tools/node_modules SORTIE_CHROMIUM=$chromium \
    node --test tests/web/captures_test.mjs
else
  echo "browser test: the checks of the screens skipped: no native program at $native (SORTIE_NATIVE names one)"
fi

if [ ! -f "$page/index.html" ]; then
  echo "browser test: skipped: no page built in $page (no index.html there)"
  # What can be weighed already: the program as built for Node, whose WebAssembly the page carries.
  if compgen -G 'build/web/sortie.wasm' >/dev/null; then
    echo "the program as built for Node (not yet the page):"
    node tests/web/page_size.mjs build/web/sortie.js build/web/sortie.wasm
  fi
  exit 0
fi
shots=$(mktemp -d "${TMPDIR:-/tmp}/sortie_browser_XXXXXX")
trap 'rm -rf "$shots"' EXIT
SORTIE_PAGE=$page SORTIE_PLAYWRIGHT=$tools/node_modules SORTIE_CHROMIUM=$chromium SORTIE_SHOTS=$shots \
  node --test tests/web/browser_test.mjs || {
    status=$?
    # The captures say what the page showed when a step failed: kept beside the build.
    rm -rf build/web/captures && cp -r "$shots" build/web/captures
    echo "browser test: captures kept in build/web/captures" >&2
    exit $status
  }
