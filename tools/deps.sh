#!/usr/bin/env bash
# Installs the Debian packages the intro needs: "run" for building and running it, "test" for
# the whole test suite as well. As root it runs apt-get; otherwise it prints the line to run.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libtiff-dev libmodplug-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-cherrybomb libpng-dev
  zlib1g-dev libdeflate-dev libegl-mesa0 libgl1-mesa-dri)
test_packages=(xvfb xauth xdotool x11-utils xfonts-base imagemagick libopenmpt-dev libxmp-dev sox clang
  libclang-rt-14-dev ffmpeg clang-format)

wanted=("${run_packages[@]}")
if [ "${1:-run}" = test ]; then wanted+=("${test_packages[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
