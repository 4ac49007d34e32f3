# Sourced by the web build's scripts: runs Debian's emscripten with Debian's own Python and Node
# modules, and keeps its cache of system libraries in the web build folder (ZT_WEB_BUILD, by
# default build-web/ in the repository), where the first build compiles them.
zt_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ZT_WEB_BUILD=${ZT_WEB_BUILD:-$zt_root/build-web}
export EMSDK_PYTHON=/usr/bin/python3  # the Python emscripten is packaged for, whatever is on PATH
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}  # Debian's node-acorn for the optimiser
export EM_CACHE=$ZT_WEB_BUILD/emcache
export EM_FROZEN_CACHE=  # Debian freezes the packaged cache; ours is built on first use
mkdir -p "$EM_CACHE"
