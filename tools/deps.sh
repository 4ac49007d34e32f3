#!/usr/bin/env bash
# Installs the Debian packages the intro needs: "run" for building and running it (the X core
# fonts draw its message boxes), "test" for the whole test suite as well, "package" for making
# the Debian package. As root it runs apt-get (with its own progress); otherwise it
# says which packages are missing and the line to run as root. "test" also needs the archive's
# source entries: the fuzz targets build libtiff and the module mixer from Debian's source
# packages (fuzz/libraries.sh); as root it adds them for the same archive when there are none.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libtiff-dev libmodplug-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-cherrybomb libpng-dev
  zlib1g-dev libdeflate-dev libegl-mesa0 libgl1-mesa-dri xfonts-base)
test_packages=(xvfb xauth xdotool x11-utils imagemagick libopenmpt-dev libxmp-dev sox clang
  libclang-rt-14-dev ffmpeg clang-format
  openbox xfwm4 dbus-daemon  # desktops: window managers (xfwm4 reads its settings over a session bus)
  dpkg-dev)  # dpkg-source, which unpacks the libraries' source packages for fuzzing
package_packages=(dpkg-dev file)  # dpkg-shlibdeps and file, for the package's dependencies

wanted=("${run_packages[@]}")
case "${1:-run}" in
  test) wanted+=("${test_packages[@]}") ;;
  package) wanted+=("${package_packages[@]}") ;;
esac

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
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root, for instance with:" >&2
    echo "  su -c 'apt-get install -y ${missing[*]}'" >&2
  fi
  if $need_sources; then
    echo "No deb-src entries for apt: run this as root to add them for the same archive." >&2
  fi
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if $need_sources; then
  echo "Adding the archive's source entries"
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
  echo "Installing the missing Debian packages: ${missing[*]}"
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
