#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Measures discovery and a whole harvest over the size ladder (1x, 2x, 4x of 100,000 catalogue
records, 500 groups with files, 200,000 marked articles) and on large groups with few marks,
and prints the tables.

  scripts/bench.sh

Builds Release in build-bench (CMake preset "bench"), writes the data under scratch/bench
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
the same on the few-marks data; and Markhaul.exe under Wine (MARKHAUL_BENCH_WINE=0 skips it,
build-bench-win, preset "bench-windows") on the 1x data, beside Wine's own read floor (the same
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
repo=$PWD
source scripts/lib/build.sh
source scripts/lib/keeper.sh
source scripts/lib/wine.sh

read -r -a scales <<<"${MARKHAUL_BENCH_SCALES:-1 2 4}"
repeat=${MARKHAUL_BENCH_REPEAT:-5}
jobs=${MARKHAUL_BENCH_JOBS:-2}
root=$(realpath -m "${MARKHAUL_BENCH_DIR:-$repo/scratch/bench}")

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
cmake --build build-bench -j "$jobs" --target "${targets[@]}"
if [ "$wine_too" = 1 ]; then
  markhaul_configure bench-windows --no-warn-unused-cli >/dev/null
  cmake --build build-bench-win -j "$jobs" --target Markhaul markhaul-hold-desktop markhaul-read-floor
fi
bench=$repo/build-bench/bin/markhaul-bench
generate=$repo/build-bench/bin/markhaul-bench-data

mkdir -p "$root"
logs=$root/logs
rm -rf "$logs"
mkdir -p "$logs"

# The data only changes with the generator and the builders it drives.
stamp=$(cat bench/LadderData.cpp bench/LadderData.h tests/support/FixtureBuilder.cpp | sha1sum | cut -c1-16)

expect() { sed -n "s/^$1=//p" "$2"; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Wall milliseconds of one command, its output discarded.
wall_ms() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }'
}

# strace -c -f of one command into $1; prints "total pread openat close stat write getdents memory other".
syscalls() {
  local out=$1
  shift
  strace -c -f -o "$out" "$@" >/dev/null
  awk '
    $NF == "total" { next }
    /^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+/ {
      name = $NF; calls = $4
      if (name == "pread64") k["pread"] += calls
      else if (name == "openat" || name == "open") k["openat"] += calls
      else if (name == "close") k["close"] += calls
      else if (name ~ /stat/) k["stat"] += calls
      else if (name == "write") k["write"] += calls
      else if (name == "getdents64") k["getdents"] += calls
      else if (name == "brk" || name == "mmap" || name == "munmap" || name == "mremap" || name == "mprotect") k["memory"] += calls
      else k["other"] += calls
      sum += calls
    }
    END { printf "%d %d %d %d %d %d %d %d %d\n", sum, k["pread"], k["openat"], k["close"], k["stat"], k["write"], k["getdents"], k["memory"], k["other"] }
  ' "$out"
}

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
read -r -a idle <<<"$(syscalls "$logs/strace-idle.txt" "$bench" idle)"

clean() { rm -f "$root/$1/work/processed.txt" "$root/$1/work/actuallist.txt"; }
files_of() { files=("$root/$1/work/Markhaul.ini" "$root/$1"/data/*); }

# Writes the data markhaul-bench-data writes for KIND (a scale, one or few) into $root/NAME,
# unless it is there from the same generator.
generate() { # NAME KIND
  local dir=$root/$1
  if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating the $1 data in $dir"
    "$generate" "$dir" "$2" >/dev/null
    echo "$stamp" >"$dir/stamp"
  fi
}
# Warms the page cache, checks that a harvest reports exactly what the generator wrote, and
# keeps its list and journal section: the bytes the write floors write.
check() { # NAME
  local dir=$root/$1 verdict key got want
  files_of "$1"
  cat "${files[@]}" >/dev/null
  cat "${files[@]}" >/dev/null
  clean "$1"
  verdict=$("$bench" harvest "$dir/work" --verify)
  for key in groups articles:marked urlhash; do
    got=${key%%:*}
    want=${key##*:}
    if [ "$(sed -n "s/.* $got=\([^ ]*\).*/\1/p" <<<"$verdict")" != "$(expect "$want" "$dir/expected.txt")" ]; then
      echo "the $1 harvest is wrong: $verdict (expected $(tr '\n' ' ' <"$dir/expected.txt"))" >&2
      exit 1
    fi
  done
  cp "$dir/work/actuallist.txt" "$logs/list-$1.txt"
  cp "$dir/work/processed.txt" "$logs/journal-$1.txt"
}
# Wall milliseconds of the read+write floor on NAME's data, less the loading of the bytes it
# writes, which the run does not do.
floor_ms() { # NAME
  local t0 t1 line
  files_of "$1"
  clean "$1"
  t0=$EPOCHREALTIME
  line=$("$bench" floor "$logs/list-$1.txt" "$logs/journal-$1.txt" "$root/$1/work" "${files[@]}")
  t1=$EPOCHREALTIME
  clean "$1"
  awk -v a="$t0" -v b="$t1" -v l="$(sed -n 's/.* load_ms=\([0-9.]*\).*/\1/p' <<<"$line")" \
    'BEGIN { printf "%.1f\n", (b - a) * 1000 - l }'
}

for s in "${scales[@]}"; do
  generate "x$s" "$s"
  check "x$s"
done
generate one one
generate few few
check few

# Every repeat runs every size in turn, so that a busy spell of the machine weighs on all sizes
# alike and the growth from one size to the next stays comparable.
echo "timing ${scales[*]} and few marks x $repeat"
for ((r = 0; r < repeat; r++)); do
  for s in "${scales[@]}"; do
    files_of "x$s"
    wall_ms cat "${files[@]}" >>"$logs/floor-x$s.txt"
    wall_ms "$bench" read "${files[@]}" >>"$logs/read-x$s.txt"
    floor_ms "x$s" >>"$logs/read-write-x$s.txt"
    clean "x$s"
    t0=$EPOCHREALTIME
    line=$("$bench" harvest "$root/x$s/work")
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$logs/harvest-x$s.txt"
    sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line" >>"$logs/harvest-inner-x$s.txt"
    sed -n 's/.* cpu_ms=\([0-9.]*\).*/\1/p' <<<"$line" >>"$logs/harvest-cpu-x$s.txt"
    clean "x$s"
    # The tests' recording host keeps two copies of the clipboard text, which no window does.
    wall_ms "$bench" harvest "$root/x$s/work" --pass-on >>"$logs/harvest-pass-on-x$s.txt"
    clean "x$s"
    "$bench" write "$logs/list-x$s.txt" "$logs/journal-x$s.txt" "$root/x$s/work" |
      sed -n 's/.* ms=\([0-9.]*\).*/\1/p' >>"$logs/write-x$s.txt"
    wall_ms "$bench" discover "$root/x$s/data" >>"$logs/discover-x$s.txt"
  done
  files_of few
  wall_ms "$bench" read "${files[@]}" >>"$logs/read-few.txt"
  floor_ms few >>"$logs/read-write-few.txt"
  clean few
  wall_ms "$bench" harvest "$root/few/work" >>"$logs/harvest-few.txt"
  clean one
  wall_ms "$bench" harvest "$root/one/work" >>"$logs/harvest-one.txt"
done

rows=()
kinds=()
declare -A harvest_ms harvest_cpu
for s in "${scales[@]}"; do
  dir=$root/x$s
  exp=$dir/expected.txt
  work=$dir/work
  floor_med=$(median <"$logs/floor-x$s.txt")
  read_med=$(median <"$logs/read-x$s.txt")
  read_write_med=$(median <"$logs/read-write-x$s.txt")
  write_med=$(median <"$logs/write-x$s.txt")
  whole_med=$(median <"$logs/harvest-x$s.txt")
  inner_med=$(median <"$logs/harvest-inner-x$s.txt")
  cpu_med=$(median <"$logs/harvest-cpu-x$s.txt")
  disc_med=$(median <"$logs/discover-x$s.txt")
  pass_on_med=$(median <"$logs/harvest-pass-on-x$s.txt")
  harvest_ms[$s]=$whole_med
  harvest_cpu[$s]=$cpu_med

  clean "x$s"
  read -r -a hs <<<"$(syscalls "$logs/strace-harvest-x$s.txt" "$bench" harvest "$work")"
  read -r -a ds <<<"$(syscalls "$logs/strace-discover-x$s.txt" "$bench" discover "$dir/data")"
  clean "x$s"
  rss_recording=$(peak_kib "$bench" harvest "$work")
  clean "x$s"
  rss_pass_on=$(peak_kib "$bench" harvest "$work" --pass-on)
  clean "x$s"

  marked=$(expect marked "$exp")
  groups=$(expect groups "$exp")
  scanned=$(expect scanned "$exp")
  net=()
  for i in "${!hs[@]}"; do net+=($((hs[i] - idle[i]))); done
  disc_net=$((ds[0] - idle[0]))
  growth="-"
  half=$((s / 2))
  if [ -n "${harvest_ms[$half]:-}" ] && ((s % 2 == 0)); then
    growth=$(awk -v a="$whole_med" -v b="${harvest_ms[$half]}" -v c="$cpu_med" -v d="${harvest_cpu[$half]}" \
      'BEGIN { printf "%.2fx (CPU %.2fx)", a / b, c / d }')
  fi
  rows+=("$(awk -v s="$s" -v rec="$(expect records "$exp")" -v g="$groups" -v m="$marked" \
    -v w="$whole_med" -v in_="$inner_med" -v cp="$cpu_med" -v f="$floor_med" -v rd="$read_med" -v rw="$read_write_med" -v wr="$write_med" -v n="${net[0]}" -v dw="$disc_med" \
    -v dn="$disc_net" -v sc="$scanned" -v r1="$rss_recording" -v r2="$rss_pass_on" -v gr="$growth" \
    -v mb="$(expect bytes "$exp")" -v po="$pass_on_med" 'BEGIN {
      printf "| %dx | %d / %d / %d | %.0f MB | %.0f ms (%.0f, CPU %.0f) | %.0f ms | %.2f | %.0f ms | %.1f | %.0f ms | %.1f | %.0f ms | %s | %d | %.3f | %.0f ms | %d | %.0fx | %.1f MiB | %.1f MiB | %.0f ms | %.1f |",
        s, rec, g, m, mb / 1e6, w, in_, cp, f, w / f, rd, w / rd, rw, w / rw, wr, gr, n, n / m, dw, dn, sc / dn, r1 / 1024, r2 / 1024, po, po / rd }')")
  kinds+=("$(printf '| %dx | %d | %d | %d | %d | %d | %d | %d | %d | %d | %.1f |' "$s" "${net[0]}" "${net[1]}" \
    "${net[2]}" "${net[3]}" "${net[4]}" "${net[5]}" "${net[6]}" "${net[7]}" "${net[8]}" \
    "$(awk -v a="${net[2]}" -v g="$groups" 'BEGIN { print a / g }')")")
done

{
  echo "Markhaul benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src/platform src/store src/harvest || echo ' (core modified)'), medians of $repeat, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after"
  echo
  echo "| size | records / groups / marked | data | harvest wall (in-process, CPU) | I/O floor (cat) | harvest / cat | read floor | harvest / read | read+write floor | harvest / read+write | write floor | growth | harvest syscalls | per article | discovery wall | discovery syscalls | fewer than 1 per record | peak RSS | peak RSS, pass-on host | harvest wall, pass-on host | pass-on / read |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "System calls of the whole harvest by kind, without the $((idle[0])) every start of the program makes:"
  echo
  echo "| size | all | pread64 | openat | close | fstat/stat | write | getdents64 | memory | other | openat per group |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${kinds[@]}"
  echo
  echo "Large groups with few marks beside the one-article data, by the same harvest:"
  echo
  echo "| data | groups / articles / marked | harvest wall | one-article harvest | difference | read floor | read+write floor | difference / read+write |"
  echo "|---|---|---|---|---|---|---|---|"
  awk -v g="$(expect groups "$root/few/expected.txt")" -v a="$(expect articles "$root/few/expected.txt")" \
    -v m="$(expect marked "$root/few/expected.txt")" -v mb="$(expect bytes "$root/few/expected.txt")" \
    -v w="$(median <"$logs/harvest-few.txt")" -v o="$(median <"$logs/harvest-one.txt")" \
    -v rd="$(median <"$logs/read-few.txt")" -v rw="$(median <"$logs/read-write-few.txt")" 'BEGIN {
      printf "| %.0f MB | %d / %d / %d | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.3f |\n",
        mb / 1e6, g, a, m, w, o, w - o, rd, rw, (w - o) / rw }'
} | tee "$root/results.md"
echo
echo "raw figures and strace tables: $logs"

[ "$real" = 1 ] || exit 0

# The real programs ---------------------------------------------------------------------------
one=$root/one
x1=$root/x1
few=$root/few
generate x1 1
check x1
markhaul=$repo/build-bench/bin/Markhaul
keeper_exe=$repo/build-bench/bin/markhaul-clipboard-keeper
# A private display: the keeper must never take the clipboard of the desktop the script runs on.
unset DISPLAY WAYLAND_DISPLAY
markhaul_display_start

# "wall-ms peak-KiB minor-faults cpu-ms" from the two times and /usr/bin/time's line.
timed_line() {
  awk -v a="$1" -v b="$2" '{ printf "%.1f %d %d %.0f\n", (b - a) * 1000, $1, $2, ($3 + $4) * 1000 }' "$logs/time.txt"
}

# One run of the program in $1 (a work directory) under /usr/bin/time: appends wall ms, peak KiB,
# minor faults and CPU ms (user + system) to $2; with $3 set, pastes the list once, checks it and
# records the keeper's peak there.
real_run() {
  local work=$1 out=$2 keep=${3:-} t0 t1 pid
  rm -f "$work/actuallist.txt" "$work/processed.txt"
  t0=$EPOCHREALTIME
  (cd "$work" && /usr/bin/time -f '%M %R %U %S' -o "$logs/time.txt" "$markhaul" >/dev/null 2>&1)
  t1=$EPOCHREALTIME
  timed_line "$t0" "$t1" >>"$out"
  pid=$(markhaul_keeper_pid "$keeper_exe" "$DISPLAY")
  [ -n "$pid" ] || {
    echo "no clipboard keeper after the run in $work" >&2
    exit 1
  }
  if [ -n "$keep" ]; then
    timeout 20 xclip -o -selection clipboard >"$logs/pasted.txt"
    cmp -s "$logs/pasted.txt" "$work/actuallist.txt" || {
      echo "the pasted list differs from $work/actuallist.txt" >&2
      exit 1
    }
    awk '/VmHWM/ { print $2 }' "/proc/$pid/status" >>"$keep"
  fi
  kill "$pid"
}

if [ "$wine_too" = 1 ]; then
  # Wine's desktop held for the whole loop, as a user's desktop is there before Markhaul starts.
  markhaul_wine_session "$root/wineprefix" build-bench-win/bin/markhaul-hold-desktop.exe
  exe=$repo/build-bench-win/bin/Markhaul.exe
  wine_run() {
    local work=$1 out=$2 t0 t1
    rm -f "$work/actuallist.txt" "$work/processed.txt"
    t0=$EPOCHREALTIME
    (cd "$work" && /usr/bin/time -f '%M %R %U %S' -o "$logs/time.txt" wine "$exe" >/dev/null 2>&1)
    t1=$EPOCHREALTIME
    timed_line "$t0" "$t1" >>"$out"
    # The same addresses as the Linux program's, byte for byte.
    [ "$work" != "$x1/work" ] || cmp -s "$work/actuallist.txt" "$logs/linux-actuallist.txt" ||
      {
        echo "Markhaul.exe's $work/actuallist.txt differs from the Linux program's" >&2
        exit 1
      }
  }
  wine_run "$one/work" /dev/null
  # Wine's own read floor: the same files through CreateFileA and ReadFile, timed inside the
  # program, so that Wine's start does not count.
  wine_data=$(winepath -w "$x1/data" 2>/dev/null)
  wine_floor() {
    local line
    line=$(wine build-bench-win/bin/markhaul-read-floor.exe "$wine_data" 2>/dev/null) || true
    [[ $line == *" ms="* ]] || {
      echo "markhaul-read-floor.exe on $x1/data printed no time: $line" >&2
      exit 1
    }
    echo "${line##* ms=}"
  }
  wine_floor >/dev/null
fi

echo "timing the real programs x $repeat"
real_run "$one/work" /dev/null
real_run "$x1/work" /dev/null
real_run "$few/work" /dev/null
cp "$x1/work/actuallist.txt" "$logs/linux-actuallist.txt"
for ((r = 0; r < repeat; r++)); do
  files_of x1
  wall_ms "$bench" read "${files[@]}" >>"$logs/real-read.txt"
  floor_ms x1 >>"$logs/real-read-write.txt"
  real_run "$x1/work" "$logs/real-x1.txt" "$logs/real-keeper.txt"
  real_run "$one/work" "$logs/real-one.txt"
  files_of few
  wall_ms "$bench" read "${files[@]}" >>"$logs/real-read-few.txt"
  floor_ms few >>"$logs/real-read-write-few.txt"
  real_run "$few/work" "$logs/real-few.txt"
  if [ "$wine_too" = 1 ]; then
    wine_run "$x1/work" "$logs/wine-x1.txt"
    wine_run "$one/work" "$logs/wine-one.txt"
    wine_floor >>"$logs/wine-read.txt"
  fi
done

col() { awk -v c="$1" '{ print $c }' "$2" | median; }
list_mb=$(stat -c %s "$x1/work/actuallist.txt")
real_row() { # LABEL DATA RUN-LOG ONE-ARTICLE-LOG READ-FLOOR-LOG READ+WRITE-FLOOR-LOG LINUX-RUN-LOG
  local label=$1 data=$2 runlog=$3 onelog=$4 readlog=$5 rwlog=$6 linux=$7 versus="-"
  [ "$runlog" = "$linux" ] || versus=$(awk -v w="$(col 1 "$runlog")" -v lin="$(col 1 "$linux")" \
    -v c="$(col 4 "$runlog")" -v linc="$(col 4 "$linux")" 'BEGIN { printf "%.2f (CPU %.2f)", w / lin, c / linc }')
  awk -v l="$label" -v d="$data" -v rd="$(median <"$readlog")" -v rw="$(median <"$rwlog")" -v w="$(col 1 "$runlog")" \
    -v o="$(col 1 "$onelog")" -v m="$(col 2 "$runlog")" -v f="$(col 3 "$runlog")" -v om="$(col 2 "$onelog")" \
    -v c="$(col 4 "$runlog")" -v oc="$(col 4 "$onelog")" -v vs="$versus" \
    'BEGIN { printf "| %s | %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.2f | %.2f | %.0f ms | %.0f ms | %.1f MiB | %.0f | %.1f MiB | %s |\n",
      l, d, rd, rw, w, o, w - o, (w - o) / rd, (w - o) / rw, c, oc, m / 1024, f, om / 1024, vs }'
}
{
  echo
  echo "The real programs, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD), medians of $repeat, load average $(cut -d' ' -f1-3 /proc/loadavg):"
  echo
  echo "| program | data | read floor | read+write floor | run | one-article run | difference | difference / read | difference / read+write | CPU | CPU, one article | peak RSS | minor faults | peak RSS, one article | wall / Linux program |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  real_row "Markhaul (Xvfb, keeper)" 1x "$logs/real-x1.txt" "$logs/real-one.txt" "$logs/real-read.txt" \
    "$logs/real-read-write.txt" "$logs/real-x1.txt"
  real_row "Markhaul (Xvfb, keeper)" "few marks" "$logs/real-few.txt" "$logs/real-one.txt" "$logs/real-read-few.txt" \
    "$logs/real-read-write-few.txt" "$logs/real-few.txt"
  [ "$wine_too" = 0 ] || real_row "Markhaul.exe (Wine)" 1x "$logs/wine-x1.txt" "$logs/wine-one.txt" "$logs/real-read.txt" \
    "$logs/real-read-write.txt" "$logs/real-x1.txt"
  echo
  awk -v k="$(median <"$logs/real-keeper.txt")" -v l="$list_mb" 'BEGIN {
    printf "The keeper after one paste of the %.1f MB list: peak %.1f MiB (the list + %.1f MiB).\n", l / 1e6, k / 1024, k / 1024 - l / 1048576 }'
  [ "$wine_too" = 0 ] || awk -v wf="$(median <"$logs/wine-read.txt")" -v rd="$(median <"$logs/real-read.txt")" \
    -v w="$(col 1 "$logs/wine-x1.txt")" -v o="$(col 1 "$logs/wine-one.txt")" 'BEGIN {
    printf "Wine'"'"'s read floor (markhaul-read-floor.exe, the same files, timed inside the program): %.0f ms, %.1fx the Linux read floor; Markhaul.exe'"'"'s difference is %.1fx it.\n", wf, wf / rd, (w - o) / wf }'
} | tee -a "$root/results.md"
