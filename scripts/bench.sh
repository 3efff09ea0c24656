#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Measures discovery and a whole harvest over the size ladder (1x, 2x, 4x of 100,000 catalogue
records, 500 groups with files, 200,000 marked articles) and on large groups with few marks,
and prints the tables.

  scripts/bench.sh

Builds Release (CMake preset "bench"), then runs scripts/markhaul/bench.py, which writes the data under scratch/bench
(generated once, again when the generator changes), and for every size runs, side by side: the
I/O floor (cat of every file the run reads, to /dev/null), a second floor (markhaul-bench read:
the same files through one reused buffer, as cat's buffer per file costs more than the reading
on some machines), the read+write floor the run is measured against (markhaul-bench floor: the
same reading, then the run's own two output files written again as a minimal program would, one
open each and a few large writes), the write floor alone (markhaul-bench write), the whole
harvest (with the tests' recording host, and again with a host that passes the clipboard text
on as a window does) and discovery alone, all with a warm page cache, MARKHAUL_BENCH_REPEAT
times (default 5), and reports medians. System calls come from one run under strace -c -f, peak
memory from one run under /usr/bin/time -v (with the tests' recording host, and with a host
that passes the clipboard text on).

In the same loop, the few-marks data: 16 groups of 60,000 articles with 8 marked in each (about
half a gigabyte), its whole harvest less a one-article harvest beside its read and read+write
floors: the harvest's cost follows the marks, not the size of the data.

Then the real programs on the 1x data, each beside the one-buffer read floor and the read+write
floor in the same loop: Markhaul with its window on a private Xvfb, the clipboard handed to the
keeper and the process ended, against a one-article run (start-up, window, start timer, exit),
the same on the few-marks data; and Markhaul.exe under Wine (MARKHAUL_BENCH_WINE=0 skips it;
preset "bench-windows") on the 1x data, beside Wine's own read floor (the same
files through CreateFileA and ReadFile, markhaul-read-floor.exe). Peak memory and page faults
of each run come from /usr/bin/time; the keeper's peak is read from /proc after one paste of the
whole list (xclip), which is checked against actuallist.txt, and the keeper is then ended.

Environment: MARKHAUL_BENCH_SCALES ("1 2 4"; "1" for the 1x rows alone), MARKHAUL_BENCH_REPEAT
(5), MARKHAUL_BENCH_DIR (scratch/bench), MARKHAUL_BENCH_SKIP_SETUP=1 to skip installing
packages, MARKHAUL_BENCH_REAL=0 to skip the real programs, MARKHAUL_BENCH_WINE=0 to skip Wine,
MARKHAUL_BENCH_JOBS (2) for the builds.
TEXT
}
case "${1:-}" in
"") ;;
-h | --help)
  usage
  exit 0
  ;;
*)
  echo "bench.sh: unknown argument '$1' (try --help)" >&2
  exit 2
  ;;
esac
cd "$(dirname "$0")/.."
source scripts/lib/build.sh
source scripts/lib/wine.sh
export PYTHONPATH="$PWD/scripts${PYTHONPATH:+:$PYTHONPATH}"

jobs=${MARKHAUL_BENCH_JOBS:-2}
real=${MARKHAUL_BENCH_REAL:-1}
wine_too=${MARKHAUL_BENCH_WINE:-1}
[ "$real" = 1 ] || wine_too=0

[ "${MARKHAUL_BENCH_SKIP_SETUP:-0}" = 1 ] || {
  scripts/setup.sh
  [ "$real" = 0 ] || scripts/setup.sh xvfb xclip x11-utils time
  [ "$wine_too" = 0 ] || scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 googletest
}
gui=OFF
[ "$real" = 0 ] || gui=ON
markhaul_configure bench -DMARKHAUL_BUILD_GUI=$gui >/dev/null
targets=(markhaul-bench markhaul-bench-data)
[ "$real" = 0 ] || targets+=(Markhaul markhaul-clipboard-keeper)
python3 -m markhaul.presets build -j "$jobs" bench "${targets[@]}"
if [ "$wine_too" = 1 ]; then
  markhaul_configure bench-windows --no-warn-unused-cli >/dev/null
  python3 -m markhaul.presets build -j "$jobs" bench-windows Markhaul markhaul-hold-desktop markhaul-read-floor
fi

python3 -m markhaul.bench ladder
[ "$real" = 1 ] || exit 0

# A private display: the keeper must never take the clipboard of the desktop the script runs on.
unset DISPLAY WAYLAND_DISPLAY
markhaul_display_start
if [ "$wine_too" = 1 ]; then
  # Wine's desktop held for the whole loop, as a user's desktop is there before Markhaul starts.
  root=$(realpath -m "${MARKHAUL_BENCH_DIR:-scratch/bench}")
  markhaul_wine_session "$root/wineprefix" "$(python3 -m markhaul.presets dir bench-windows)/bin/markhaul-hold-desktop.exe"
  python3 -m markhaul.bench real --wine
else
  python3 -m markhaul.bench real
fi
