#!/usr/bin/env bash
# Builds zlib, libtiff and libmodplug for the browser from Debian's source packages of the versions
# the desktop build links, into PREFIX (include/ and lib/). Sources are fetched with `apt-get
# source` into PREFIX/src; nothing is taken from anywhere else. A finished build is kept: the
# stamp names the versions, and a change of version builds again.
# Usage: tools/web/build-deps.sh PREFIX
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emsdk-env.sh"
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
jobs=$(nproc)

# The source package and version behind each -dev package the desktop build uses. Where the archive
# no longer serves that exact version, the newest it serves of the same upstream release is taken.
source_of() {
  dpkg-query -W -f='${source:Package} ${source:Version}' "$1" 2>/dev/null ||
    { echo "build-deps: $1 is not installed (tools/deps.sh web installs it)" >&2; exit 1; }
}
fetch() {  # fetch DEV-PACKAGE: prints the unpacked source folder
  local name version upstream dir
  read -r name version < <(source_of "$1")
  upstream=${version#*:}
  upstream=${upstream%-*}
  mkdir -p "$prefix/src"
  dir=$(find "$prefix/src" -maxdepth 1 -type d -name "$name-${upstream%.dfsg}*" | head -n 1)
  if [ -z "$dir" ]; then
    if ! (cd "$prefix/src" && apt-get source -qq "$name=$version" >&2); then
      # Newest first, every other Debian revision of the same upstream release the archive lists.
      local served got=false
      for served in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | grep -F -- "${version%-*}-" |
        grep -vxF -- "$version" | sort -rV); do
        echo "build-deps: $name $version cannot be fetched; trying $served of the same release" >&2
        if (cd "$prefix/src" && apt-get source -qq "$name=$served" >&2); then got=true; break; fi
      done
      $got || { echo "build-deps: the archive serves no source of $name ${version%-*}" >&2; exit 1; }
    fi
    dir=$(find "$prefix/src" -maxdepth 1 -type d -name "$name-${upstream%.dfsg}*" | head -n 1)
  fi
  [ -n "$dir" ] || { echo "build-deps: no unpacked source of $name" >&2; exit 1; }
  echo "$dir"
}

stamp="$prefix/versions"
wanted=$(for p in zlib1g-dev libtiff-dev libmodplug-dev; do source_of "$p"; echo; done)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && [ -f "$prefix/lib/libmodplug.a" ]; then exit 0; fi
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/obj"
cflags=(-O2)

# zlib: the library's own sources, no configure needed for a static build.
zlib=$(fetch zlib1g-dev)
mkdir -p "$prefix/obj/zlib"
for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
  inftrees trees uncompr zutil; do
  echo "emcc -c ${cflags[*]} -DHAVE_UNISTD_H -DHAVE_STDARG_H $zlib/$c.c -o $prefix/obj/zlib/$c.o"
done | xargs -P "$jobs" -I{} sh -c '{}'
rm -f "$prefix/lib/libz.a"
emar rcs "$prefix/lib/libz.a" "$prefix/obj/zlib"/*.o
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

# libtiff: its CMake build with the Deflate codec on zlib; the codecs on other libraries are off.
tiff=$(fetch libtiff-dev)
# Size checks run their test programs under node: without the flag node 20 refuses, and without
# its fetch, which the generated loader would try on a file path.
emcmake cmake -S "$tiff" -B "$prefix/obj/tiff" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DZLIB_INCLUDE_DIR="$prefix/include" \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -Dzlib=ON -Dlibdeflate=OFF -Djpeg=OFF -Dold-jpeg=OFF \
  -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dcxx=OFF -Dtiff-tools=OFF \
  -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dtiff-opengl=OFF \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch" >/dev/null
cmake --build "$prefix/obj/tiff" -j"$jobs" >/dev/null
cmake --install "$prefix/obj/tiff" >/dev/null

# libmodplug: its sources with the flags of its own configure script and the answers that script
# gives on this platform.
modplug=$(fetch libmodplug-dev)
mkdir -p "$prefix/obj/modplug" "$prefix/include/libmodplug"
cat >"$prefix/obj/modplug/config.h" <<'EOF'
#define HAVE_INTTYPES_H 1
#define HAVE_MALLOC_H 1
#define HAVE_MEMORY_H 1
#define HAVE_SETENV 1
#define HAVE_SINF 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRINGS_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1
EOF
sources=$(sed -n '/libmodplug_la_SOURCES/,/^$/p' "$modplug/src/Makefile.am" | grep -oE '[a-z0-9_]+\.cpp')
for s in $sources; do
  echo "em++ -c ${cflags[*]} -fno-exceptions -ffast-math -fno-common -D_REENTRANT -DMODPLUG_BUILD=1 \
-DMODPLUG_STATIC -DHAVE_CONFIG_H -DSYM_VISIBILITY -fvisibility=hidden -Wno-everything \
-I$prefix/obj/modplug -I$modplug/src -I$modplug/src/libmodplug $modplug/src/$s -o $prefix/obj/modplug/${s%.cpp}.o"
done | xargs -P "$jobs" -I{} sh -c '{}'
rm -f "$prefix/lib/libmodplug.a"
emar rcs "$prefix/lib/libmodplug.a" "$prefix/obj/modplug"/*.o
cp "$modplug/src/modplug.h" "$prefix/include/libmodplug/"

echo "$wanted" >"$stamp"
echo "build-deps: built for the web in $prefix from $(cd "$prefix/src" && ls -- *.dsc | tr '\n' ' ')"
