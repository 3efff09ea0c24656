#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Sets up a fresh Debian 12 machine, builds Markhaul and runs every test, then prints each
stage's time: the format and scripts check (scripts/format.sh --check), the build and every
test of the default preset on a display (ctest --preset default), the GNOME session with
Xwayland (scripts/desktops.sh gnome/xwayland), the Windows stage (scripts/test-windows.sh), the
sanitizers and fuzzing (scripts/robustness.sh), the reproducibility check
(scripts/reproducible.sh) and the package test (scripts/package-test.sh).

  scripts/test.sh [--quick]

--quick: the edit loop's tier, the unit and in-process tests only (cmake --build --preset
quick, then ctest --preset quick: the label "quick"): no display, Wine, sanitizers, fuzzing or
package.
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args --quick -- "$@"
source scripts/lib/display.sh
source scripts/lib/build.sh
# Each stage's time goes to the end of the log: CI has a 20-minute budget to keep.
source scripts/lib/stage.sh

markhaul_stage "packages" scripts/setup.sh
markhaul_configure default
if [ "${opt_quick:-0}" = 1 ]; then
  cmake --build --preset quick
  exec ctest --preset quick
fi
markhaul_stage "format check" scripts/format.sh --check # C++ as .clang-format lays it out, scripts as shfmt
markhaul_stage "build" cmake --build --preset default

# The clipboard and window tests need an X server; the rest run without one.
markhaul_display_start
markhaul_stage "tests" ctest --preset default
# Debian's default desktop, GNOME's Wayland session with Xwayland: the list outlives Markhaul
markhaul_stage "GNOME session" scripts/desktops.sh gnome/xwayland
# Markhaul.exe and the tests built for Windows and run under Wine
markhaul_stage "Windows" scripts/test-windows.sh
# the suite under ASan and UBSan, the kept fuzz corpus among it, then each fuzz target for 20
# or 30 s (scripts/robustness.sh says which)
markhaul_stage "sanitizers and fuzzing" scripts/robustness.sh
# The package and the zip built twice, uncached, at two paths: the same bytes. The first
# build's package then goes through the package test (lintian, the manual page, the unpacked
# Markhaul on the sample), which would otherwise build it a third time.
artifacts=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-artifacts.XXXXXX")
markhaul_at_exit rm -rf "$artifacts"
markhaul_stage "reproducibility" scripts/reproducible.sh --keep "$artifacts"
markhaul_stage "package" env MARKHAUL_PACKAGE="$(echo "$artifacts"/*.deb)" scripts/package-test.sh
markhaul_stage_times
