#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Markhaul and runs every test.
# --quick: the edit loop's tier, the unit and in-process tests only (ctest label "quick"): no
# display, Wine, sanitizers, fuzzing or package.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" = "--quick" ]; then
  cmake --build build --target markhaul_core_tests markhaul_fault_tests markhaul_app_gui_tests
  exec ctest --test-dir build -L quick --output-on-failure -j2
fi
scripts/format.sh --check # every C++ file as .clang-format lays it out
cmake --build build

# The clipboard and window tests need an X server; the rest run without one.
source scripts/xvfb.sh
ctest --test-dir build --output-on-failure -j2
scripts/test-windows.sh # Markhaul.exe and the tests built for Windows and run under Wine
scripts/robustness.sh # the suite under ASan and UBSan, the kept fuzz corpus, then each fuzz target for 30 s
scripts/package-test.sh # the Debian package: lintian, the manual page, the unpacked Markhaul on the sample
scripts/reproducible.sh # the package and the zip built twice, uncached, at two paths: the same bytes
