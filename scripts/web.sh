#!/usr/bin/env bash
# The browser build (the web preset, emscripten from Debian).
#   scripts/web.sh build   builds it into build/web
#   scripts/web.sh test    builds it and the native program, then runs its tests (ctest --preset web)
#                          and the page's in headless chromium (scripts/browser_test.sh)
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
case "${1:-build}" in
  build) ;;
  test)
    cmake --preset default >/dev/null
    cmake --build --preset default -j "$jobs" --target sortie
    ctest --preset web -j "$jobs"
    # After the demos, alone: the browser test measures the page's frames.
    scripts/browser_test.sh
    ;;
  *) echo "usage: scripts/web.sh build|test" >&2; exit 2 ;;
esac
