#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Sets up a fresh Debian 12 machine, builds Markhaul and runs every test, then prints each
stage's time.

  scripts/test.sh [--quick]

--quick: the edit loop's tier, the unit and in-process tests only (ctest label "quick"): no
display, Wine, sanitizers, fuzzing or package.
TEXT
}
quick=0
case "${1:-}" in
"") ;;
--quick) quick=1 ;;
-h | --help) usage; exit 0 ;;
*) echo "test.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
source scripts/lib/display.sh
source scripts/lib/build.sh

# Each stage's time goes to the end of the log: CI has a 20-minute budget to keep.
timings=()
stage() { # NAME COMMAND...: runs the command and notes how long it took
  local name=$1 started=$SECONDS
  shift
  "$@"
  timings+=("$(printf '%5d s  %s' $((SECONDS - started)) "$name")")
}
report_timings() {
  echo "== time per stage"
  printf '%s\n' "${timings[@]}"
  echo "total $SECONDS s"
}

stage "packages" scripts/setup.sh
markhaul_configure default
if ((quick)); then
  cmake --build build --target markhaul_core_tests markhaul_fault_tests markhaul_app_gui_tests
  exec ctest --test-dir build -L quick --output-on-failure -j2
fi
stage "format check" scripts/format.sh --check # every C++ file as .clang-format lays it out
stage "build" cmake --build build

# The clipboard and window tests need an X server; the rest run without one.
markhaul_display_start
stage "tests" ctest --test-dir build --output-on-failure -j2
# Debian's default desktop, GNOME's Wayland session with Xwayland: the list outlives Markhaul
stage "GNOME session" scripts/desktops.sh gnome/xwayland
# Markhaul.exe and the tests built for Windows and run under Wine
stage "Windows" scripts/test-windows.sh
# the suite under ASan and UBSan, the kept fuzz corpus, then each fuzz target for 30 s
stage "sanitizers and fuzzing" scripts/robustness.sh
# The package and the zip built twice, uncached, at two paths: the same bytes. The first
# build's package then goes through the package test (lintian, the manual page, the unpacked
# Markhaul on the sample), which would otherwise build it a third time.
artifacts=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-artifacts.XXXXXX")
markhaul_at_exit rm -rf "$artifacts"
stage "reproducibility" scripts/reproducible.sh --keep "$artifacts"
stage "package" env MARKHAUL_PACKAGE="$(echo "$artifacts"/*.deb)" scripts/package-test.sh
report_timings
