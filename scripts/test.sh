#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Markhaul and runs every test.
# --quick: the edit loop's tier, the unit and in-process tests only (ctest label "quick"): no
# display, Wine, sanitizers, fuzzing or package.
set -euo pipefail
cd "$(dirname "$0")/.."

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
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" = "--quick" ]; then
  cmake --build build --target markhaul_core_tests markhaul_fault_tests markhaul_app_gui_tests
  exec ctest --test-dir build -L quick --output-on-failure -j2
fi
stage "format check" scripts/format.sh --check # every C++ file as .clang-format lays it out
stage "build" cmake --build build

# The clipboard and window tests need an X server; the rest run without one.
source scripts/xvfb.sh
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
stage "reproducibility" scripts/reproducible.sh --keep "$artifacts"
stage "package" env MARKHAUL_PACKAGE="$(echo "$artifacts"/*.deb)" scripts/package-test.sh
rm -rf "$artifacts"
report_timings
