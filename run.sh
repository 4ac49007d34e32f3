#!/usr/bin/env bash
# Installs what is missing, builds the intro and starts it from the folder that holds fonts/.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build --target zorva-telik -j"$(nproc)"
exec build/zorva-telik
