#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Cross-builds Markhaul.exe and the test programs for 64-bit Windows (CMake preset "windows":
cmake --build --preset windows), installing the mingw-w64 compiler and Wine (which runs the
tests) first, and copies the release zip the build packs to dist/.

  scripts/build-windows.sh [-DNAME=VALUE...]

-D options go to CMake, e.g. -DMARKHAUL_BUILD_TESTS=OFF for the zip alone. CCACHE_DISABLE=1
builds without the compiler cache.
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args -D -- "$@"
source scripts/lib/build.sh

scripts/setup.sh cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64 zip
# The release's date stamps the executable (the linker reads it) and the zip's members.
SOURCE_DATE_EPOCH=$(markhaul_release_date)
export SOURCE_DATE_EPOCH
# No path of the checkout goes into the objects (the preset maps it), so ccache still shares
# them between checkouts.
markhaul_configure windows "${args[@]}"
cmake --build --preset windows
mkdir -p dist
cp "$(markhaul_tree windows)"/dist/Markhaul-*-win64.zip dist/
echo "Release: $(ls dist/Markhaul-*-win64.zip)"
