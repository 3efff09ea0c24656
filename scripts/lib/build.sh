# shellcheck shell=bash
# Sourced: configuring a build tree, finding it, and the release's date.
#
#   markhaul_tree PRESET                       the build tree of a configure preset, an absolute
#                                              path (CMakePresets.json is the one place that
#                                              names the trees; scripts/markhaul/presets.py reads it)
#   markhaul_configure PRESET [CMAKE-ARG...]   cmake --preset PRESET, with the compiler cache as
#                                              the compilers' launcher where there is one (not
#                                              with CCACHE_DISABLE set), and the extra arguments
#   markhaul_release_date                      SOURCE_DATE_EPOCH, or else the date of the top
#                                              entry of packaging/debian/changelog, in seconds
#
# Run from the top of the checkout.
markhaul_configure() {
  local preset=$1 launcher=()
  shift
  # The cache's settings travel in the launcher, so that a later build by hand caches alike.
  # Paths are taken relative to the checkout, so that fresh clones elsewhere share the cache;
  # the sloppiness lets it cache what is compiled with the test programs' precompiled header.
  if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
    local cache="/usr/bin/env;CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD};CCACHE_NOHASHDIR=1"
    cache+=";CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;ccache"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$cache" -DCMAKE_CXX_COMPILER_LAUNCHER="$cache")
  fi
  cmake --preset "$preset" "${launcher[@]}" "$@"
}
markhaul_tree() {
  PYTHONPATH="$(dirname "${BASH_SOURCE[0]}")/..${PYTHONPATH:+:$PYTHONPATH}" python3 -m markhaul.presets dir "$1"
}
markhaul_release_date() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    date -d "$(sed -n 's/^ -- .*>  //p' packaging/debian/changelog | head -n 1)" +%s
  fi
}
