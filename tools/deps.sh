#!/usr/bin/env bash
# Installs the Debian packages the intro needs: "run" for building and running it, "web" for the
# browser build as well, "test" for the whole test suite. As root it runs apt-get; otherwise it
# prints the line to run.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libtiff-dev libmodplug-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-dejavu-core libpng-dev
  zlib1g-dev libdeflate-dev libegl-mesa0 libgl1-mesa-dri)
test_packages=(xvfb xauth xdotool x11-utils xfonts-base imagemagick libopenmpt-dev libxmp-dev sox clang
  libclang-rt-14-dev ffmpeg clang-format)

# The browser build: the WebAssembly toolchain, the tools that fetch Debian's source packages of the
# libraries it builds for the web, and the browser its tests run in.
web_packages=(emscripten dpkg-dev chromium)

mode=${1:-run}
wanted=("${run_packages[@]}")
case "$mode" in
  web) wanted+=("${web_packages[@]}") ;;
  test) wanted+=("${test_packages[@]}" "${web_packages[@]}") ;;
esac

# Source entries for Debian's own archives, beside their binary entries, so that `apt-get source`
# finds the exact versions installed (the web build compiles those for the browser).
sources_added=false
add_source_entries() {
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/)
  grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "${lists[@]}" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "apt has no source entries: add deb-src beside Debian's deb entries for the web build" >&2
    return 0
  fi
  local out=/etc/apt/sources.list.d/zorva-telik-sources f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ "$f" != "$out.sources" ] && grep -qE '^URIs:.*debian' "$f" && { sed 's/^Types:.*/Types: deb-src/' "$f"; echo; }
  done >"$out.sources"
  [ -s "$out.sources" ] || rm -f "$out.sources"
  if [ -e /etc/apt/sources.list ]; then
    grep -E '^deb[[:space:]].*debian' /etc/apt/sources.list | sed 's/^deb/deb-src/' >"$out.list" || true
    [ -s "$out.list" ] || rm -f "$out.list"
  fi
  sources_added=true
}
if [ "$mode" != run ]; then add_source_entries; fi

missing=()
for p in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  if $sources_added; then apt-get update -qq; fi
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
