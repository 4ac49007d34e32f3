#!/usr/bin/env bash
# Builds the intro for the browser into build-web/site/ (or $ZT_WEB_BUILD/site): the libraries
# from Debian's source packages first (once), then the scene code on the web platform layer.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/web/emsdk-env.sh
# Earlier builds compiled a copy of the system libraries into emcache/, and their configured build
# still points there: both go, once.
if [ -d "$ZT_WEB_BUILD/emcache" ]; then rm -rf "$ZT_WEB_BUILD/emcache" "$ZT_WEB_BUILD/cmake"; fi
tools/web/build-deps.sh "$ZT_WEB_BUILD/deps"
emcmake cmake -S . -B "$ZT_WEB_BUILD/cmake" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DZT_WEB_DEPS="$ZT_WEB_BUILD/deps" >/dev/null
cmake --build "$ZT_WEB_BUILD/cmake" -j"$(nproc)"
rm -rf "$ZT_WEB_BUILD/site"
cp -r "$ZT_WEB_BUILD/cmake/site" "$ZT_WEB_BUILD/site"
echo "web build: $ZT_WEB_BUILD/site"
