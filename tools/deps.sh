#!/usr/bin/env bash
# Installs the Debian packages the intro needs: "run" for building and running it (the X core
# fonts draw its message boxes), "web" for the browser build as well, "test" for the whole test
# suite, "package" for making the Debian package. As root it runs apt-get (with its own progress);
# otherwise it says which packages are missing and the line to run as root.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libtiff-dev libmodplug-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-cherrybomb libpng-dev
  zlib1g-dev libdeflate-dev libavcodec-dev libavformat-dev libavutil-dev libegl-mesa0
  libgl1-mesa-dri xfonts-base)
test_packages=(xvfb xauth xdotool x11-utils imagemagick libopenmpt-dev libxmp-dev sox clang
  libclang-rt-14-dev ffmpeg clang-format
  openbox xfwm4 dbus-daemon weston pulseaudio pulseaudio-utils)  # desktops: window managers (xfwm4
  # reads its settings over a session bus), a Wayland compositor and a sound server
package_packages=(dpkg-dev file)  # dpkg-shlibdeps and file, for the package's dependencies

# The browser build: the WebAssembly toolchain and node (which also serves the page and drives the
# browser tests), the tools that fetch Debian's source packages of the libraries it builds for the
# web, and the browser its tests run in.
web_packages=(emscripten nodejs dpkg-dev chromium)

mode=${1:-run}
wanted=("${run_packages[@]}")
case "$mode" in
  web) wanted+=("${web_packages[@]}") ;;
  test) wanted+=("${test_packages[@]}" "${web_packages[@]}") ;;
  package) wanted+=("${package_packages[@]}") ;;
esac

# Source entries for Debian's own archives, beside their binary entries, so that `apt-get source`
# finds the exact versions installed (the web build compiles those for the browser, the fuzz
# targets build them instrumented: fuzz/libraries.sh).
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
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root, for instance with:" >&2
  echo "  su -c 'apt-get install -y ${missing[*]}'" >&2
  exit 1
fi
echo "Installing the missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y --no-install-recommends "${missing[@]}"
