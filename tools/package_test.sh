#!/usr/bin/env bash
# Makes the Debian package in a pristine Debian 12 root and installs it into another one, as a
# new machine would, then checks the installed intro: the recorder run from / (frames and a
# video), zorva-telik on the PATH and in the menu with its icon, the manual pages, and a clean
# removal.
#
#   tools/package_test.sh        # the checkout's committed state (HEAD); leaves the .deb in build-deb/
#
# Needs root (debootstrap, chroot, bind mounts) and several minutes, so ./test.sh does not run
# it. The pristine root (debootstrap minbase) is made once and kept as a tarball:
#   ZT_PRISTINE_ROOT  tarball path (default /tmp/zorva-telik-bookworm.tar)
#   ZT_DEBIAN_MIRROR  archive to make it from (default http://deb.debian.org/debian)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tarball=${ZT_PRISTINE_ROOT:-/tmp/zorva-telik-bookworm.tar}
mirror=${ZT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
say() { echo "package_test: $*"; }
die() { echo "package_test: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "needs root (chroot and bind mounts); run it as root, for instance with su -c"
command -v git >/dev/null || die "needs git to take the checkout's committed files"

if [ ! -f "$tarball" ]; then
  if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
  fi
  made=$(mktemp -d /tmp/zorva-telik-pristine.XXXXXX)
  say "making a pristine Debian 12 root from $mirror (once, a few minutes)"
  if ! debootstrap --variant=minbase bookworm "$made" "$mirror" >"$made.log" 2>&1; then
    tail -n 20 "$made.log" >&2
    rm -rf "$made" "$made.log"
    die "debootstrap failed"
  fi
  tar -C "$made" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$made" "$made.log"
fi

roots=()
cleanup() {
  local r m
  for r in "${roots[@]}"; do
    for m in sys dev proc; do umount "$r/$m" 2>/dev/null || true; done
    rm -rf --one-file-system "$r"
    rm -f "$r.log"
  done
}
trap cleanup EXIT

# Unpacks a pristine root into $root, with /proc, /dev and /sys and the machine's name service.
fresh_root() {
  root=$(mktemp -d /tmp/zorva-telik-root.XXXXXX)
  roots+=("$root")
  tar -C "$root" -xf "$tarball"
  cp /etc/resolv.conf "$root/etc/" 2>/dev/null || true
  local m
  for m in proc dev sys; do mount --bind "/$m" "$root/$m"; done
}

# Runs a command in a root as its own root user, with a clean environment.
in_root() {
  chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /bin/bash -c "$2"
}

fresh_root
builder=$root
mkdir -p "$builder/home/project"
git -C "$here" archive --format=tar HEAD | tar -C "$builder/home/project" -xf -
say "making the package in a pristine root (its packages, the Release build, cpack)"
in_root "$builder" "cd /home/project && tools/deps.sh package &&
  cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null &&
  cmake --build build-deb -j$(nproc) >/dev/null && cd build-deb && cpack -G DEB" >"$builder.log" 2>&1 ||
  { tail -n 30 "$builder.log" >&2; die "making the package failed"; }
debs=("$builder"/home/project/build-deb/zorva-telik_*.deb)
[ -f "${debs[0]}" ] || die "cpack made no zorva-telik_*.deb"
deb=$(basename "${debs[0]}")
mkdir -p "$here/build-deb"
cp "${debs[0]}" "$here/build-deb/"
say "made $deb (a copy is in build-deb/)"

fresh_root
user=$root
cp "${debs[0]}" "$user/tmp/"  # where apt's own user can read it
say "installing it with apt-get into another pristine root"
in_root "$user" "cd /tmp && apt-get update -qq && apt-get install -y ./$deb" >"$user.log" 2>&1 ||
  { tail -n 30 "$user.log" >&2; die "apt-get could not install $deb"; }

failures=0
check() {  # check DESCRIPTION COMMAND: runs COMMAND in the installed root
  if in_root "$user" "$2" >>"$user.log" 2>&1; then
    say "ok: $1"
  else
    say "FAILED: $1"
    failures=$((failures + 1))
  fi
}
check "zorva-telik and zorva-telik-record are on the PATH" \
  'command -v zorva-telik && command -v zorva-telik-record'
check "the recorder run from / writes 60 frames into /out, its data found" \
  'cd / && zorva-telik-record --frames 60 --png out --trace out.jsonl 2>err.txt &&
   [ -s out/frame-00060.png ] && [ ! -s err.txt ] && ! grep -q "\"op\":\"show_message\"" out.jsonl'
check "the recorder makes a video with the libraries the package depends on" \
  'cd / && zorva-telik-record --frames 30 --video out.mp4 2>err.txt && [ -s out.mp4 ] && [ ! -s err.txt ]'
check "without a display the intro says why on standard error and ends" \
  'timeout 30 zorva-telik 2>err.txt; [ $? -ne 124 ] && [ -s err.txt ]'
check "the menu entry names the installed program and icon, and is valid" \
  'd=/usr/share/applications/zorva-telik.desktop &&
   grep -qx "Exec=zorva-telik" $d && grep -qx "Icon=zorva-telik" $d && grep -q "^Categories=Game;" $d &&
   for s in 48 128 256; do [ -s /usr/share/icons/hicolor/${s}x$s/apps/zorva-telik.png ] || exit 1; done &&
   apt-get install -y -qq desktop-file-utils >/dev/null && desktop-file-validate $d'
check "a manual page for each program" \
  'zcat /usr/share/man/man6/zorva-telik.6.gz | grep -q "^\.TH ZORVA-TELIK 6" &&
   zcat /usr/share/man/man6/zorva-telik-record.6.gz | grep -q "^\.TH ZORVA-TELIK-RECORD 6"'
check "removing the package takes its files away" \
  'apt-get remove -y -qq zorva-telik >/dev/null && ! command -v zorva-telik && [ ! -e /usr/share/zorva-telik ]'

if [ "$failures" -ne 0 ]; then
  tail -n 40 "$user.log" >&2
  die "$failures check(s) failed"
fi
say "passed"
