#!/usr/bin/env bash
# Installs what is missing, builds the intro and starts it. With --record as the first argument it
# builds and runs the headless recorder instead, passing it the remaining arguments; relative
# paths among them mean the folder run.sh was started from. Either program finds the checkout's
# fonts/ from wherever it is started. With --web it builds the browser version into
# build-web/site/ and serves that folder on localhost (port 8000, or the one given after --web),
# printing the address.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$here/build-release
if [ "${1:-}" = --web ]; then
  "$here/tools/deps.sh" web
  "$here/tools/web/build.sh"
  exec node "$here/tools/web/serve.js" "$here/build-web/site" "${2:-8000}"
fi
"$here/tools/deps.sh" run
target=zorva-telik
if [ "${1:-}" = --record ]; then
  shift
  target=zorva-telik-record
fi
echo "run.sh: configuring the build in $build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
echo "run.sh: building $target"
# Quiet when all goes well; the compiler's messages when it does not.
if ! log=$(cmake --build "$build" --target "$target" -j"$(nproc)" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi
echo "run.sh: starting $target"
exec "$build/$target" "$@"
