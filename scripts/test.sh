#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds Markhaul and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

# The clipboard and window tests need an X server; the rest run without one.
source scripts/xvfb.sh
ctest --test-dir build --output-on-failure -j2
scripts/test-windows.sh # the core and its tests built for Windows and run under Wine
scripts/robustness.sh # the suite under ASan and UBSan, then each fuzz target for a minute
scripts/package-test.sh # the Debian package: lintian, the manual page, the unpacked Markhaul on the sample
scripts/reproducible.sh # the package and the zip built twice, uncached, at two paths: the same bytes
