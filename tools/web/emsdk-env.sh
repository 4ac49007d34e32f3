# Sourced by the web build's scripts: runs Debian's emscripten with Debian's own Python and Node
# modules. The web build's files go to ZT_WEB_BUILD (by default build-web/ in the repository).
# Emscripten's system libraries come prebuilt in the package's own cache, which it keeps frozen:
# nothing is compiled into it or written there, and a library it lacks is named as missing.
zt_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ZT_WEB_BUILD=${ZT_WEB_BUILD:-$zt_root/build-web}
export EMSDK_PYTHON=/usr/bin/python3  # the Python emscripten is packaged for, whatever is on PATH
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}  # Debian's node-acorn for the optimiser
unset EM_CACHE EM_FROZEN_CACHE
