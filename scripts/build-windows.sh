#!/usr/bin/env bash
# Cross-builds Markhaul.exe and the test programs for 64-bit Windows into build-win, installing
# the mingw-w64 compiler and Wine (which runs the tests) first, and writes the release zip to dist/.
#
#   scripts/build-windows.sh [-DNAME=VALUE...]
#
# -D options go to CMake, e.g. -DMARKHAUL_BUILD_TESTS=OFF for the zip alone. CCACHE_DISABLE=1
# builds without the compiler cache.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64 zip
# The release's date stamps the executable (the linker reads it) and the zip's members.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date -d "$(sed -n 's/^ -- .*>  //p' packaging/debian/changelog | head -n 1)" +%s)}"
# A compiler cache, where there is one, keeps CI's repeated cross builds short; paths are
# taken relative to the checkout so that fresh clones elsewhere share it.
launcher=()
if command -v ccache > /dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# No debug information: nothing debugs these under Wine, and it costs a third of the build.
# No path of the checkout goes into the objects (ccache still shares them between checkouts).
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD=." "$@"
cmake --build build-win
mkdir -p dist
cp build-win/dist/Markhaul-*-win64.zip dist/
echo "Release: $(ls dist/Markhaul-*-win64.zip)"
