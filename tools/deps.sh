#!/usr/bin/env bash
# Installs the Debian packages the intro needs: "run" for building and running it (the X core
# fonts draw its message boxes), "test" for the whole test suite as well, "package" for making
# the Debian package. As root it runs apt-get (with its own progress); otherwise it
# says which packages are missing and the line to run as root.
set -euo pipefail

run_packages=(build-essential cmake pkg-config libsdl2-dev libtiff-dev libmodplug-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfreetype-dev fonts-cherrybomb libpng-dev
  zlib1g-dev libdeflate-dev libegl-mesa0 libgl1-mesa-dri xfonts-base)
test_packages=(xvfb xauth xdotool x11-utils imagemagick libopenmpt-dev libxmp-dev sox clang
  libclang-rt-14-dev ffmpeg clang-format
  openbox xfwm4 dbus-daemon weston pulseaudio pulseaudio-utils)  # desktops: window managers (xfwm4
  # reads its settings over a session bus), a Wayland compositor and a sound server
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
[ ${#missing[@]} -eq 0 ] && exit 0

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
