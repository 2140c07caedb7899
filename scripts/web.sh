#!/usr/bin/env bash
# The browser build (the web preset, emscripten from Debian).
#   scripts/web.sh build   builds it into build/web
#   scripts/web.sh test    builds it and the native program, then runs its tests (ctest --preset web)
#                          and then the page's in headless chromium (scripts/browser_test.sh)
#   scripts/web.sh serve [--port N] [--listen ADDRESS]
#                          builds it and serves the page's folder (build/web/page) on
#                          http://127.0.0.1:8080, or the port and address given (an address of
#                          this machine on the local network lets a phone there play)
# Emscripten's library cache is Debian's, frozen and not ours to write: the build gets a cache of
# its own in build/web/emcache, made once of links to Debian's prebuilt libraries, into which
# emscripten can add any it still lacks. SORTIE_JOBS caps the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${SORTIE_JOBS:-$(nproc)}
cache=build/web/emcache
if [ ! -e "$cache/sysroot_install.stamp" ]; then
  rm -rf "$cache"
  mkdir -p "$cache"
  cp -as /usr/share/emscripten/cache/. "$cache/"
  rm -f "$cache/cache.lock"
fi
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
# The browser tests' driver, from the npm registry into the build folder at the version that
# tests/web/package-lock.json pins (it downloads no browser: the tests drive Debian's chromium).
if [ "${1:-build}" = test ]; then scripts/browser_test.sh --install; fi
case "${1:-build}" in
  build) ;;
  serve)
    shift
    port=8080 listen=127.0.0.1
    while [ $# -gt 0 ]; do
      case "$1" in
        --port) port=${2:?--port takes a number}; shift 2 ;;
        --listen) listen=${2:?--listen takes an address}; shift 2 ;;
        *) echo "scripts/web.sh serve: unknown option $1 (--port N, --listen ADDRESS)" >&2; exit 2 ;;
      esac
    done
    case "$port" in ''|*[!0-9]*) echo "scripts/web.sh serve: --port takes a number, not $port" >&2; exit 2 ;; esac
    host=$listen
    case "$host" in *:*) host="[$host]" ;; esac
    echo "serving build/web/page on http://$host:$port/ (Ctrl+C stops)"
    exec python3 -m http.server --bind "$listen" --directory build/web/page "$port"
    ;;
  test)
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$jobs" --target sortie
    rm -f build/web/page_measure.txt
    ctest --preset web -j "$jobs"
    # The browser test's figures, for the record (a shared machine makes them no pass mark).
    cat build/web/page_measure.txt 2>/dev/null || true
    # What a player downloads, as a server that compresses would send it (gzip -9).
    total=0
    for f in build/web/page/*; do
      total=$((total + $(gzip -9c "$f" | wc -c)))
    done
    echo "web page: $total bytes to download, compressed ($(du -cb build/web/page/* | tail -1 | cut -f1) bytes as built)"
    # After the demos, alone: the browser test measures the page's frames.
    scripts/browser_test.sh
    ;;
  *) echo "usage: scripts/web.sh build|test|serve [--port N] [--listen ADDRESS]" >&2; exit 2 ;;
esac
