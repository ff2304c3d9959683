#!/usr/bin/env bash
# Builds Open Babel for 64-bit Windows with Debian's MinGW-w64 compilers, from Debian's own
# source package of the version this machine's Linux build uses (libopenbabel-dev), as a
# static library with its format plug-ins compiled in. Beside it, in the same prefix, the
# static libxml2 and InChI library that its XML and InChI formats use (from Debian's source
# packages of the versions the Linux build loads), and an include folder that holds gemmi's,
# the PEGTL's and RapidJSON's headers only: the cross build cannot be given the host's
# /usr/include, where glibc's headers would shadow the target's.
#
#   scripts/cross-openbabel.sh            builds it where it is not built yet; prints the prefix
#   scripts/cross-openbabel.sh --prefix   prints the prefix where it is built, else fails (the
#                                         configuration of the Windows build asks this way)
#
# The build is kept between runs in a cache folder outside the checkout, named by the source
# version and by the hash of this script and the toolchain file, so a change to either builds
# afresh: $SPHERGEN_CACHE, else $XDG_CACHE_HOME/sphergen, else /var/cache/sphergen where it
# can be written, else ~/.cache/sphergen. A fresh machine builds it once (see the minutes in
# README.md, Windows); later runs find the prefix and return at once.
#
# apt-get needs a deb-src entry to fetch the source package: where there is none, one is made
# from the machine's own `deb` entries (the same archives and suites) in a file of its own,
# /etc/apt/sources.list.d/sphergen-deb-src.sources, and the lists are updated (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
toolchain=$source_dir/cmake/x86_64-w64-mingw32.cmake
jobs=${SPHERGEN_JOBS:-$(nproc)}

version=$(dpkg-query -W -f='${source:Version}' libopenbabel-dev 2>/dev/null || true)
[ -n "$version" ] || { echo "libopenbabel-dev is not installed: its version is the one built" >&2; exit 1; }
# libxml2, for the XML formats: the version the Linux build's Open Babel loads.
xml_version=$(dpkg-query -W -f='${source:Version}' libxml2 2>/dev/null || true)
[ -n "$xml_version" ] || { echo "libxml2 is not installed: its version is the one built" >&2; exit 1; }
# The InChI library, for the InChI format: the version the Linux build's Open Babel loads.
inchi_version=$(dpkg-query -W -f='${source:Version}' libinchi1 2>/dev/null || true)
[ -n "$inchi_version" ] || { echo "libinchi1 is not installed: its version is the one built" >&2; exit 1; }
key=$( (cat "$0" "$toolchain" && echo "$xml_version $inchi_version") | sha256sum | cut -c1-12)

if [ -n "${SPHERGEN_CACHE:-}" ]; then
  cache=$SPHERGEN_CACHE
elif [ -n "${XDG_CACHE_HOME:-}" ]; then
  cache=$XDG_CACHE_HOME/sphergen
elif mkdir -p /var/cache/sphergen 2>/dev/null && [ -w /var/cache/sphergen ]; then
  cache=/var/cache/sphergen
else
  cache=$HOME/.cache/sphergen
fi
prefix=$cache/openbabel-$version-windows-$key
# One build at a time in the cache: two checks started together (a second checkout, a CI run
# beside a developer's) would remove each other's work folder and builds. A run that waits
# here finds the other's build done.
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/done" ]; then
  echo "$prefix"
  exit 0
fi
[ "${1:-}" != --prefix ] || exit 1
# An older version's or an older script's builds are left behind: each is a few hundred MB.
rm -rf "$cache"/openbabel-*-windows-*
work=$cache/openbabel-work
rm -rf "$work"
mkdir -p "$work" "$prefix"

echo "Open Babel $version for Windows: a first build, in $prefix" >&2
started=$(date +%s)

# The source package, through a deb-src entry made from the machine's own deb entries.
has_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_deb_src; then
  list=/etc/apt/sources.list.d/sphergen-deb-src.sources
  {
    for file in /etc/apt/sources.list.d/*.sources; do
      [ -f "$file" ] && [ "$file" != "$list" ] || continue
      # Each stanza whose Types has deb, once more with deb-src; the rest as it is.
      sed -E 's/^Types:(.*)\bdeb\b(.*)$/Types: deb-src/' "$file"
      echo
    done
    if [ -f /etc/apt/sources.list ]; then
      sed -nE 's/^deb( |\t)+(\[[^]]*\])?[[:space:]]*([^ ]+)[[:space:]]+([^ ]+)[[:space:]]+(.*)$/Types: deb-src\nURIs: \3\nSuites: \4\nComponents: \5\n/p' \
        /etc/apt/sources.list
    fi
  } >"$list"
  apt-get update -q >&2
fi
(cd "$work" && apt-get source -q --download-only "openbabel=$version" >&2)
dpkg-source -x --no-check "$work"/openbabel_*.dsc "$work/source" >&2
(cd "$work" && apt-get source -q --download-only "libxml2=$xml_version" >&2)
dpkg-source -x --no-check "$work"/libxml2_*.dsc "$work/libxml2" >&2

# libxml2 as a static library in the prefix (lib/libxml2.a, include/libxml2), for Open Babel's
# XML formats. Without iconv, which MinGW-w64 has not: its own UTF-8, UTF-16, ASCII and
# ISO-8859 encodings remain. Without zlib, lzma and network access: Open Babel hands it the
# text it has read (and decompressed) itself. A few seconds.
cmake -S "$work/libxml2" -B "$work/libxml2-build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DLIBXML2_WITH_ICONV=OFF \
  -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF -DLIBXML2_WITH_PYTHON=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_HTTP=OFF \
  -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_MODULES=OFF -DCMAKE_C_FLAGS="-w" \
  >"$work/libxml2-configure.log" 2>&1 || { cat "$work/libxml2-configure.log" >&2; exit 1; }
cmake --build "$work/libxml2-build" -j "$jobs" >"$work/libxml2-build.log" 2>&1 &&
  cmake --install "$work/libxml2-build" >>"$work/libxml2-build.log" 2>&1 ||
  { tail -50 "$work/libxml2-build.log" >&2; exit 1; }
[ -f "$prefix/lib/libxml2.a" ] || { echo "no libxml2.a in $prefix/lib" >&2; exit 1; }

# The InChI library as a static library in the prefix (lib/libinchi.a, include/inchi), from
# Debian's source package inchi: the sources its makefile links into libinchi.so, compiled
# as that makefile compiles them (-ansi). Its header declares DLL imports and exports only
# for Microsoft's compiler. A few seconds.
(cd "$work" && apt-get source -q --download-only "inchi=$inchi_version" >&2)
dpkg-source -x --no-check "$work"/inchi_*.dsc "$work/inchi" >&2
inchi_sources=$work/inchi/INCHI_API/inchi_dll
inchi_objects=$(sed -n '/^INCHI_LIB_OBJS *=/,/^$/p' "$work/inchi/INCHI_API/gcc_so_makefile/makefile" |
  sed 's/^INCHI_LIB_OBJS *=//; s/\\//g' | tr -s ' \t' '\n' | grep '\.o$')
[ "$(echo "$inchi_objects" | wc -l)" -gt 30 ] ||
  { echo "no list of the InChI library's objects in its makefile" >&2; exit 1; }
mkdir -p "$work/inchi-build" "$prefix/include/inchi"
echo "$inchi_objects" | sed 's/\.o$//' | xargs -P "$jobs" -I{} x86_64-w64-mingw32-gcc -ansi -O2 -w \
  -c "$inchi_sources/{}.c" -o "$work/inchi-build/{}.o"
(cd "$work/inchi-build" && echo "$inchi_objects" | xargs x86_64-w64-mingw32-ar rcs "$prefix/lib/libinchi.a")
cp "$inchi_sources/inchi_api.h" "$prefix/include/inchi/"

# Three changes to the unpacked source, each a few lines, so that the static build compiles
# the readers that its shared build has:
# - its static list of sources takes each format's main file only, so WLN's reader misses
#   the parser in a second file (wln-nextmove.cpp): that file is added;
# - the JSON formats are compiled into the plug-ins of a shared build only: their sources
#   are added to the static library too (RapidJSON, a header library, from rapidjson-dev);
# - GAMESS-UK's and ORCA's readers use POSIX <regex.h>, which MinGW-w64 has not, and are
#   left out where it is missing unless the compiler is Microsoft's, for which they use
#   C++'s <regex> instead: MinGW-w64 takes that branch too, with std:: in place of the
#   long-gone std::tr1:: (the same extended grammar, and their patterns are plain ones).
sed -i 's|^\(    set(openbabel_srcs ${openbabel_srcs} formats/${format}.cpp)\)$|\1\
    if(format STREQUAL wlnformat)\
      set(openbabel_srcs ${openbabel_srcs} formats/${wlnformat_additional_sources})\
    endif()|' "$work/source/src/CMakeLists.txt"
sed -i 's|^\(  foreach(plugingroup descriptors fingerprints forcefields ops charges)\)$|  foreach(format ${formats_json})\
    set(openbabel_srcs ${openbabel_srcs} formats/json/${format}.cpp)\
  endforeach()\
\1|' "$work/source/src/CMakeLists.txt"
sed -i 's|^if(MSVC OR HAVE_REGEX_H)$|if(MSVC OR MINGW OR HAVE_REGEX_H)|' "$work/source/src/formats/formats.cmake"
for file in gamessukformat orcaformat; do
  sed -i -e 's|^#ifdef _MSC_VER$|#if defined(_MSC_VER) \|\| defined(__MINGW32__)|' \
    -e 's|^#ifndef _MSC_VER$|#if !defined(_MSC_VER) \&\& !defined(__MINGW32__)|' \
    -e 's|std::tr1::|std::|g' "$work/source/src/formats/$file.cpp"
done
# Each change is checked: a source that differs from the one these lines expect fails here
# instead of building without the readers.
grep -q 'wlnformat_additional_sources' "$work/source/src/CMakeLists.txt" &&
  grep -q 'formats/json/${format}.cpp' "$work/source/src/CMakeLists.txt" &&
  grep -q '^if(MSVC OR MINGW OR HAVE_REGEX_H)$' "$work/source/src/formats/formats.cmake" &&
  [ "$(grep -c '__MINGW32__' "$work/source/src/formats/gamessukformat.cpp")" -eq 4 ] &&
  [ "$(grep -c '__MINGW32__' "$work/source/src/formats/orcaformat.cpp")" -eq 2 ] ||
  { echo "Open Babel's source is not the one the changes for Windows expect" >&2; exit 1; }

# gemmi, the PEGTL and RapidJSON are header libraries of the host's packages: their folders
# only.
mkdir -p "$prefix/headers"
ln -sfn /usr/include/gemmi "$prefix/headers/gemmi"
ln -sfn /usr/include/tao "$prefix/headers/tao"
ln -sfn /usr/include/rapidjson "$prefix/headers/rapidjson"
[ -f /usr/include/rapidjson/rapidjson.h ] ||
  { echo "RapidJSON is not installed (rapidjson-dev)" >&2; exit 1; }

# Static (BUILD_SHARED=OFF): every format, descriptor, fingerprint, force field and
# operation is compiled into the library, and EnableStaticPlugins() (which the importer
# calls) refers to most of them so the linker keeps them (the importer refers to the rest).
# libxml2 is the static one above (WITH_STATIC_LIBXML: the XML formats are compiled in, and
# LIBXML_STATIC keeps its headers from declaring DLL imports), and so is the InChI library
# (WITH_STATIC_INCHI with the "system" one; its header's folder is given to the compiler, as
# only a shared build adds it). RapidJSON is given as found,
# with its version, so that nothing is looked up or fetched. The optional libraries that are
# not built for Windows: Maestro, Coordgen, images (Cairo), and Eigen's conformer
# searches; nothing of them is found here, and the find modules are kept from looking at the
# host's copies.
cmake -S "$work/source" -B "$work/build" --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED=OFF -DENABLE_TESTS=OFF -DBUILD_GUI=OFF \
  -DWITH_INCHI=ON -DWITH_STATIC_INCHI=ON -DOPENBABEL_USE_SYSTEM_INCHI=ON \
  -DINCHI_INCLUDE_DIR="$prefix/include/inchi" -DINCHI_LIBRARY="$prefix/lib/libinchi.a" \
  -DWITH_MAEPARSER=OFF -DWITH_COORDGEN=OFF -DENABLE_OPENMP=OFF \
  -DWITH_JSON=ON -DRAPIDJSON_INCLUDE_DIRS="$prefix/headers" -DRAPIDJSON_VERSION=1.1.0 \
  -DOPTIMIZE_NATIVE=OFF -DWITH_STATIC_LIBXML=ON \
  -DLIBXML2_INCLUDE_DIR="$prefix/include/libxml2" -DLIBXML2_LIBRARY="$prefix/lib/libxml2.a" -DCMAKE_DISABLE_FIND_PACKAGE_Cairo=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Eigen2=ON -DCMAKE_DISABLE_FIND_PACKAGE_Eigen3=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Boost=ON -DCMAKE_DISABLE_FIND_PACKAGE_wxWidgets=ON \
  -DCMAKE_CXX_FLAGS="-w -DLIBXML_STATIC -I$prefix/include/inchi" -DCMAKE_C_FLAGS="-w -DLIBXML_STATIC" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }
grep -q 'JSON formats will be supported' "$work/configure.log" &&
  ! grep -q 'libxml2 not found' "$work/configure.log" ||
  { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$jobs" --target openbabel >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log" >&2; exit 1; }
# The library and its headers (the source's and the generated babelconfig.h); the tools and
# data files are not needed: the data tables the readers use are compiled in.
mkdir -p "$prefix/lib" "$prefix/include"
find "$work/build" -name libopenbabel.a -exec cp {} "$prefix/lib/" \;
[ -f "$prefix/lib/libopenbabel.a" ] || { echo "no libopenbabel.a in $work/build" >&2; exit 1; }
cp -r "$work/source/include/openbabel" "$prefix/include/"
cp -r "$work/build/include/openbabel" "$prefix/include/"

rm -rf "$work"
seconds=$(($(date +%s) - started))
echo "$((seconds / 60)) min $((seconds % 60)) s with $jobs jobs" >"$prefix/done"
echo "Open Babel for Windows built in $(cat "$prefix/done")" >&2
echo "$prefix"
