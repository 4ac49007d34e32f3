#!/usr/bin/env bash
# Installs the Debian packages the intro needs: "run" for building and running it, "test" for
# the whole test suite as well. As root it runs apt-get; otherwise it prints the line to run.
# "test" also needs the archive's source entries: the fuzz targets build libtiff and the module
# mixer from Debian's source packages (fuzz/libraries.sh).
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libtiff-dev libmodplug-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core libpng-dev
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

# Source entries: any deb-src line, or a deb822 stanza whose types include deb-src.
has_source_entries() {
  grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
need_sources=false
if [ "${1:-run}" = test ] && ! has_source_entries; then need_sources=true; fi
[ ${#missing[@]} -eq 0 ] && ! $need_sources && exit 0

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
  fi
  $need_sources && echo "No deb-src entries: run this as root to add them for the same archive." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if $need_sources; then
  # The same archive, suites and keys as the binary entries, for source packages.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      >/etc/apt/sources.list.d/zorva-telik-sources.sources
  else
    sed -nE 's/^[[:space:]]*deb[[:space:]]+(.*)/deb-src \1/p' /etc/apt/sources.list \
      >/etc/apt/sources.list.d/zorva-telik-sources.list
  fi
fi
apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
