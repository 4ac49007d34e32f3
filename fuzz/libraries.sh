#!/usr/bin/env bash
# Builds libtiff and the module mixer for the fuzz targets from Debian's own source packages, at
# the version installed where the archive still has it, with the targets' coverage and sanitizer
# instrumentation: fuzzing then reaches inside the libraries instead of stopping at their entry
# points. Static libraries with their pkg-config files go to DIR/prefix; a library is built again
# only when its version or the flags change. Needs the archive's source entries (tools/deps.sh test).
# Usage: fuzz/libraries.sh DIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
mkdir -p "$1"
work=$(cd "$1" && pwd)
prefix=$work/prefix
jobs=$(nproc)
mkdir -p "$prefix" "$work/logs"

# The instrumentation of the fuzz targets, comparison tracing included: it lets the fuzzer find
# the magic numbers and tags the libraries' parsers compare against. Unaligned loads are left
# unchecked: libtiff's decoders read whole words at any offset on purpose, which the processor
# allows.
flags="-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=alignment -fno-sanitize-recover=all"
flags+=" -fno-omit-frame-pointer"

# The versions of a source package the archive offers, the installed one first, then newest first.
versions() {  # versions SOURCE INSTALLED
  local all
  all=$(apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u)
  echo "$2"
  local sorted=()
  for v in $all; do
    [ "$v" = "$2" ] && continue
    local i=${#sorted[@]}
    sorted+=("$v")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "${sorted[$((i - 1))]}" lt "$v"; do
      sorted[$i]=${sorted[$((i - 1))]}
      i=$((i - 1))
    done
    sorted[$i]=$v
  done
  printf '%s\n' "${sorted[@]}"
}

# Fetches and unpacks the source package behind the installed binary package into DIR/src/NAME
# and prints the version it got. The installed version is wanted; when the archive no longer
# serves it, the newest one it does is taken and said so.
fetch() {  # fetch BINARY_PACKAGE NAME
  local source installed
  source=$(dpkg-query -W -f='${source:Package}' "$1")
  installed=$(dpkg-query -W -f='${source:Version}' "$1")
  local dir=$work/src/$2
  # Fetched before for the same installed version: "installed fetched".
  if [ -f "$dir/.version" ] && [ "$(cut -d' ' -f1 "$dir/.version")" = "$installed" ]; then
    cut -d' ' -f2 "$dir/.version"
    return 0
  fi
  rm -rf "$work/download" "$dir"
  mkdir -p "$work/download" "$work/src"
  local v
  for v in $(versions "$source" "$installed"); do
    if (cd "$work/download" && apt-get source -qq --download-only "$source=$v") >>"$work/logs/$2-fetch.log" 2>&1; then
      local dsc
      dsc=$(find "$work/download" -maxdepth 1 -name "${source}_*.dsc" | head -n1)
      dpkg-source -x "$dsc" "$dir" >>"$work/logs/$2-fetch.log" 2>&1
      rm -rf "$work/download"
      [ "$v" = "$installed" ] || echo "$2: the archive no longer serves source $installed; built from $v" >&2
      echo "$installed $v" >"$dir/.version"
      echo "$v"
      return 0
    fi
    rm -rf "$work/download"
    mkdir -p "$work/download"
  done
  echo "$2: no source of $source could be fetched (is there a deb-src entry? run tools/deps.sh test);" \
    "see $work/logs/$2-fetch.log" >&2
  return 1
}

# Runs a build step with its output in LOG; on failure shows the end of LOG and stops.
logged() {  # logged LOG COMMAND...
  local log=$1; shift
  "$@" >>"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "failed: $*; see $log" >&2; exit 1; }
}

# True when NAME was last built from VERSION with FLAGS.
built() { [ -f "$prefix/.$1" ] && [ "$(cat "$prefix/.$1")" = "$2 $3" ]; }

# libtiff: the library only, static, with every codec whose library is installed, as Debian builds it.
version=$(fetch libtiff6 tiff)
if ! built tiff "$version" "$flags"; then
  rm -rf "$work/build/tiff" "$work/logs/tiff-build.log"
  log=$work/logs/tiff-build.log
  logged "$log" env CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags" cmake -S "$work/src/tiff" \
    -B "$work/build/tiff" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF
  logged "$log" cmake --build "$work/build/tiff" -j"$jobs"
  logged "$log" cmake --install "$work/build/tiff"
  echo "$version $flags" >"$prefix/.tiff"
fi
echo "libtiff $version, instrumented"

# The module mixer: static, with its own configure. Its mixing loops shift negative samples left
# throughout, which the language leaves undefined before C++20 and every compiler does as
# arithmetic: that one check stays off here, or no module would play a note. Its undefined-
# behaviour reports can be recovered from, so that fuzz/mixer.supp can pass over the known ones;
# fuzz/run.sh still stops at every other report.
modplug_flags="$flags -fno-sanitize=shift-base -fsanitize-recover=undefined"
version=$(fetch libmodplug1 modplug)
if ! built modplug "$version" "$modplug_flags"; then
  rm -rf "$work/build/modplug" "$work/logs/modplug-build.log"
  mkdir -p "$work/build/modplug"
  log=$work/logs/modplug-build.log
  cd "$work/build/modplug"
  logged "$log" env CC=clang CXX=clang++ CFLAGS="$modplug_flags" CXXFLAGS="$modplug_flags" \
    "$work/src/modplug/configure" \
    --prefix="$prefix" --libdir="$prefix/lib" --disable-shared --enable-static
  logged "$log" make -j"$jobs"
  logged "$log" make install
  cd "$work"
  echo "$version $modplug_flags" >"$prefix/.modplug"
fi
echo "libmodplug $version, instrumented"
