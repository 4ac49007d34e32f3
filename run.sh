#!/usr/bin/env bash
# Installs what is missing, builds the intro and starts it from the folder that holds fonts/.
# With --record as the first argument it builds and runs the headless recorder instead, passing
# it the remaining arguments. With --web it builds the browser version into build-web/site/ and
# serves that folder on localhost (port 8000, or the one given after --web), printing the address.
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = --web ]; then
  tools/deps.sh web
  tools/web/build.sh
  exec node tools/web/serve.js build-web/site "${2:-8000}"
fi
tools/deps.sh run
target=zorva-telik
if [ "${1:-}" = --record ]; then
  shift
  target=zorva-telik-record
fi
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-release --target "$target" -j"$(nproc)" >/dev/null
if [ "$target" = zorva-telik ]; then exec build-release/zorva-telik; fi
exec build-release/src/recorder/zorva-telik-record "$@"
