# shellcheck shell=bash
# Sourced: configuring a build tree and the release's date.
#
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
  # Paths are taken relative to the checkout, so that fresh clones elsewhere share the cache.
  if command -v ccache >/dev/null && [ -z "${CCACHE_DISABLE:-}" ]; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset "$preset" "${launcher[@]}" "$@"
}
markhaul_release_date() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  else
    date -d "$(sed -n 's/^ -- .*>  //p' packaging/debian/changelog | head -n 1)" +%s
  fi
}
