#!/usr/bin/env bash
# Measures discovery and a whole harvest over the size ladder (1x, 2x, 4x of 100,000 catalogue
# records, 500 groups with files, 200,000 marked articles) and prints the table.
#
# Builds Release in build-bench, writes the data under scratch/bench (generated once, again when
# the generator changes), and for every size runs, side by side: the I/O floor (cat of every file
# the run reads, to /dev/null), a second floor (markhaul-bench read: the same files through one
# reused buffer, as cat's buffer per file costs more than the reading on some machines), a write
# floor (markhaul-bench write: the run's own two output files written again as a minimal program
# would, one open each and a few large writes), the whole harvest (with the tests' recording host,
# and again with a host that passes the clipboard text on as a window does) and discovery alone,
# all with a warm page cache, MARKHAUL_BENCH_REPEAT times
# (default 5), and reports medians. System calls come from one run under strace -c -f, peak
# memory from one run under /usr/bin/time -v (with the tests' recording host, and with a host
# that passes the clipboard text on).
#
# Then the real programs on the 1x data, each beside the one-buffer read floor in the same loop:
# Markhaul with its window on a private Xvfb, the clipboard handed to the keeper and the process
# ended, against a one-article run (start-up, window, start timer, exit); and Markhaul.exe under
# Wine (MARKHAUL_BENCH_WINE=0 skips it) on the same data, beside Wine's own read floor (the same
# files through CreateFileA and ReadFile, markhaul-read-floor.exe). Peak memory and page faults of each
# run come from /usr/bin/time; the keeper's peak is read from /proc after one paste of the whole
# list (xclip), which is checked against actuallist.txt, and the keeper is then ended.
#
# Environment: MARKHAUL_BENCH_SCALES ("1 2 4"; "1" for the 1x rows alone), MARKHAUL_BENCH_REPEAT
# (5), MARKHAUL_BENCH_DIR (scratch/bench), MARKHAUL_BENCH_SKIP_SETUP=1 to skip installing packages,
# MARKHAUL_BENCH_REAL=0 to skip the real programs, MARKHAUL_BENCH_WINE=0 to skip Wine,
# MARKHAUL_BENCH_JOBS (2) for the builds.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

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
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARKHAUL_BUILD_GUI=$gui \
  -DMARKHAUL_BUILD_TESTS=ON -DMARKHAUL_BUILD_BENCH=ON >/dev/null
targets=(markhaul-bench markhaul-bench-data)
[ "$real" = 0 ] || targets+=(Markhaul markhaul-clipboard-keeper)
cmake --build build-bench -j "$jobs" --target "${targets[@]}"
if [ "$wine_too" = 1 ]; then
  cmake -S . -B build-bench-win -G Ninja -DCMAKE_BUILD_TYPE=Release --no-warn-unused-cli \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake >/dev/null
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

clean() { rm -f "$root/x$1/work/processed.txt" "$root/x$1/work/actuallist.txt"; }
files_of() { files=("$root/x$1/work/Markhaul.ini" "$root/x$1"/data/*); }

# Generate what is missing, warm the page cache, and check that each harvest reports exactly
# what the generator wrote.
for s in "${scales[@]}"; do
  dir=$root/x$s
  if [ "$(cat "$dir/stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating the ${s}x data in $dir"
    "$generate" "$dir" "$s" >/dev/null
    echo "$stamp" >"$dir/stamp"
  fi
  files_of "$s"
  cat "${files[@]}" >/dev/null
  cat "${files[@]}" >/dev/null
  clean "$s"
  verdict=$("$bench" harvest "$dir/work" --verify)
  for key in groups articles:marked urlhash; do
    got=${key%%:*}
    want=${key##*:}
    if [ "$(sed -n "s/.* $got=\([^ ]*\).*/\1/p" <<<"$verdict")" != "$(expect "$want" "$dir/expected.txt")" ]; then
      echo "the ${s}x harvest is wrong: $verdict (expected $(tr '\n' ' ' <"$dir/expected.txt"))" >&2
      exit 1
    fi
  done
  # The bytes the write floor writes: this run's list and journal section.
  cp "$dir/work/actuallist.txt" "$logs/list-x$s.txt"
  cp "$dir/work/processed.txt" "$logs/journal-x$s.txt"
done

# Every repeat runs every size in turn, so that a busy spell of the machine weighs on all sizes
# alike and the growth from one size to the next stays comparable.
echo "timing ${scales[*]} x $repeat"
for ((r = 0; r < repeat; r++)); do
  for s in "${scales[@]}"; do
    files_of "$s"
    wall_ms cat "${files[@]}" >>"$logs/floor-x$s.txt"
    wall_ms "$bench" read "${files[@]}" >>"$logs/read-x$s.txt"
    clean "$s"
    t0=$EPOCHREALTIME
    line=$("$bench" harvest "$root/x$s/work")
    t1=$EPOCHREALTIME
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f\n", (b - a) * 1000 }' >>"$logs/harvest-x$s.txt"
    sed -n 's/.* ms=\([0-9.]*\).*/\1/p' <<<"$line" >>"$logs/harvest-inner-x$s.txt"
    sed -n 's/.* cpu_ms=\([0-9.]*\).*/\1/p' <<<"$line" >>"$logs/harvest-cpu-x$s.txt"
    clean "$s"
    # The tests' recording host keeps two copies of the clipboard text, which no window does.
    wall_ms "$bench" harvest "$root/x$s/work" --pass-on >>"$logs/harvest-pass-on-x$s.txt"
    clean "$s"
    "$bench" write "$logs/list-x$s.txt" "$logs/journal-x$s.txt" "$root/x$s/work" |
      sed -n 's/.* ms=\([0-9.]*\).*/\1/p' >>"$logs/write-x$s.txt"
    wall_ms "$bench" discover "$root/x$s/data" >>"$logs/discover-x$s.txt"
  done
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
  write_med=$(median <"$logs/write-x$s.txt")
  whole_med=$(median <"$logs/harvest-x$s.txt")
  inner_med=$(median <"$logs/harvest-inner-x$s.txt")
  cpu_med=$(median <"$logs/harvest-cpu-x$s.txt")
  disc_med=$(median <"$logs/discover-x$s.txt")
  pass_on_med=$(median <"$logs/harvest-pass-on-x$s.txt")
  harvest_ms[$s]=$whole_med
  harvest_cpu[$s]=$cpu_med

  clean "$s"
  read -r -a hs <<<"$(syscalls "$logs/strace-harvest-x$s.txt" "$bench" harvest "$work")"
  read -r -a ds <<<"$(syscalls "$logs/strace-discover-x$s.txt" "$bench" discover "$dir/data")"
  clean "$s"
  rss_recording=$(peak_kib "$bench" harvest "$work")
  clean "$s"
  rss_pass_on=$(peak_kib "$bench" harvest "$work" --pass-on)
  clean "$s"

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
    -v w="$whole_med" -v in_="$inner_med" -v cp="$cpu_med" -v f="$floor_med" -v rd="$read_med" -v wr="$write_med" -v n="${net[0]}" -v dw="$disc_med" \
    -v dn="$disc_net" -v sc="$scanned" -v r1="$rss_recording" -v r2="$rss_pass_on" -v gr="$growth" \
    -v mb="$(expect bytes "$exp")" -v po="$pass_on_med" 'BEGIN {
      printf "| %dx | %d / %d / %d | %.0f MB | %.0f ms (%.0f, CPU %.0f) | %.0f ms | %.2f | %.0f ms | %.1f | %.0f ms | %.1f | %s | %d | %.3f | %.0f ms | %d | %.0fx | %.1f MiB | %.1f MiB | %.0f ms | %.1f |",
        s, rec, g, m, mb / 1e6, w, in_, cp, f, w / f, rd, w / rd, wr, w / (rd + wr), gr, n, n / m, dw, dn, sc / dn, r1 / 1024, r2 / 1024, po, po / rd }')")
  kinds+=("$(printf '| %dx | %d | %d | %d | %d | %d | %d | %d | %d | %d | %.1f |' "$s" "${net[0]}" "${net[1]}" \
    "${net[2]}" "${net[3]}" "${net[4]}" "${net[5]}" "${net[6]}" "${net[7]}" "${net[8]}" \
    "$(awk -v a="${net[2]}" -v g="$groups" 'BEGIN { print a / g }')")")
done

{
  echo "Markhaul benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src/platform src/store src/harvest || echo ' (core modified)'), medians of $repeat, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after"
  echo
  echo "| size | records / groups / marked | data | harvest wall (in-process, CPU) | I/O floor (cat) | harvest / cat | read floor | harvest / read | write floor | harvest / (read + write) | growth | harvest syscalls | per article | discovery wall | discovery syscalls | fewer than 1 per record | peak RSS | peak RSS, pass-on host | harvest wall, pass-on host | pass-on / read |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
  echo
  echo "System calls of the whole harvest by kind, without the $((idle[0])) every start of the program makes:"
  echo
  echo "| size | all | pread64 | openat | close | fstat/stat | write | getdents64 | memory | other | openat per group |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${kinds[@]}"
} | tee "$root/results.md"
echo
echo "raw figures and strace tables: $logs"

[ "$real" = 1 ] || exit 0

# The real programs ---------------------------------------------------------------------------
one=$root/one
if [ "$(cat "$one/stamp" 2>/dev/null)" != "$stamp" ]; then
  "$generate" "$one" one >/dev/null
  echo "$stamp" >"$one/stamp"
fi
x1=$root/x1
if [ ! -f "$x1/stamp" ]; then
  "$generate" "$x1" 1 >/dev/null
  echo "$stamp" >"$x1/stamp"
fi
markhaul=$repo/build-bench/bin/Markhaul
keeper_exe=$repo/build-bench/bin/markhaul-clipboard-keeper
# A private display: the keeper must never take the clipboard of the desktop the script runs on.
unset DISPLAY WAYLAND_DISPLAY
source scripts/xvfb.sh
files_of 1
cat "${files[@]}" >/dev/null

# The keeper started on our display; it has left our process tree, so it is found by its
# executable and its display, and ended by its id.
keeper_pid() {
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$keeper_exe" ] || continue
    tr '\0' '\n' <"$p/environ" 2>/dev/null | grep -qx "DISPLAY=$DISPLAY" && { echo "${p#/proc/}"; return; }
  done
}

# "wall-ms peak-KiB minor-faults cpu-ms" from the two times and /usr/bin/time's line.
timed_line() {
  awk -v a="$1" -v b="$2" '{ printf "%.1f %d %d %.0f\n", (b - a) * 1000, $1, $2, ($3 + $4) * 1000 }' "$logs/time.txt"
}

# One run of the program in $1 (a work directory) under /usr/bin/time: appends wall ms, peak KiB,
# minor faults and CPU ms (user + system) to $2; with $3 set, pastes the list once, checks it and records the keeper's
# peak there.
real_run() {
  local work=$1 out=$2 keep=${3:-} t0 t1 pid
  rm -f "$work/actuallist.txt" "$work/processed.txt"
  t0=$EPOCHREALTIME
  (cd "$work" && /usr/bin/time -f '%M %R %U %S' -o "$logs/time.txt" "$markhaul" >/dev/null 2>&1)
  t1=$EPOCHREALTIME
  timed_line "$t0" "$t1" >>"$out"
  pid=$(keeper_pid)
  [ -n "$pid" ] || { echo "no clipboard keeper after the run in $work" >&2; exit 1; }
  if [ -n "$keep" ]; then
    timeout 20 xclip -o -selection clipboard >"$logs/pasted.txt"
    cmp -s "$logs/pasted.txt" "$work/actuallist.txt" || { echo "the pasted list differs from $work/actuallist.txt" >&2; exit 1; }
    awk '/VmHWM/ { print $2 }' "/proc/$pid/status" >>"$keep"
  fi
  kill "$pid"
}

if [ "$wine_too" = 1 ]; then
  export WINEPREFIX=$root/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  boot=(-i)
  [ -f "$WINEPREFIX/system.reg" ] && boot=()
  wineboot "${boot[@]}" </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
  # Wine's desktop held for the whole loop, as a user's desktop is there before Markhaul starts.
  exec {hold}> >(wine build-bench-win/bin/markhaul-hold-desktop.exe >/dev/null 2>&1)
  trap 'exec {hold}>&-; wineserver -k 2>/dev/null || true; kill "${MARKHAUL_XVFB_PID:-}" 2>/dev/null || true' EXIT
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
      { echo "Markhaul.exe's $work/actuallist.txt differs from the Linux program's" >&2; exit 1; }
  }
  wine_run "$one/work" /dev/null
  # Wine's own read floor: the same files through CreateFileA and ReadFile, timed inside the
  # program, so that Wine's start does not count.
  wine_data=$(winepath -w "$x1/data" 2>/dev/null)
  wine_floor() {
    local line
    line=$(wine build-bench-win/bin/markhaul-read-floor.exe "$wine_data" 2>/dev/null) || true
    [[ $line == *" ms="* ]] || { echo "markhaul-read-floor.exe on $x1/data printed no time: $line" >&2; exit 1; }
    echo "${line##* ms=}"
  }
  wine_floor >/dev/null
fi

echo "timing the real programs x $repeat"
real_run "$one/work" /dev/null
real_run "$x1/work" /dev/null
cp "$x1/work/actuallist.txt" "$logs/linux-actuallist.txt"
for ((r = 0; r < repeat; r++)); do
  wall_ms "$bench" read "${files[@]}" >>"$logs/real-read.txt"
  real_run "$x1/work" "$logs/real-x1.txt" "$logs/real-keeper.txt"
  real_run "$one/work" "$logs/real-one.txt"
  if [ "$wine_too" = 1 ]; then
    wine_run "$x1/work" "$logs/wine-x1.txt"
    wine_run "$one/work" "$logs/wine-one.txt"
    wine_floor >>"$logs/wine-read.txt"
  fi
done

col() { awk -v c="$1" '{ print $c }' "$2" | median; }
list_mb=$(stat -c %s "$x1/work/actuallist.txt")
real_row() {
  local label=$1 x1log=$2 onelog=$3
  awk -v l="$label" -v rd="$(median <"$logs/real-read.txt")" -v w="$(col 1 "$x1log")" -v o="$(col 1 "$onelog")" \
    -v m="$(col 2 "$x1log")" -v f="$(col 3 "$x1log")" -v om="$(col 2 "$onelog")" -v lin="$(col 1 "$logs/real-x1.txt")" \
    -v c="$(col 4 "$x1log")" -v oc="$(col 4 "$onelog")" -v linc="$(col 4 "$logs/real-x1.txt")" \
    'BEGIN { printf "| %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.1f | %.0f ms | %.0f ms | %.1f MiB | %.0f | %.1f MiB | %.2f | %.2f |\n",
      l, rd, w, o, w - o, (w - o) / rd, c, oc, m / 1024, f, om / 1024, w / lin, c / linc }'
}
{
  echo
  echo "The real programs on the 1x data, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD), medians of $repeat, load average $(cut -d' ' -f1-3 /proc/loadavg):"
  echo
  echo "| program | read floor | 1x run | one-article run | difference | difference / floor | CPU, 1x | CPU, one article | peak RSS | minor faults | peak RSS, one article | wall / Linux program | CPU / Linux program |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|"
  real_row "Markhaul (Xvfb, keeper)" "$logs/real-x1.txt" "$logs/real-one.txt"
  [ "$wine_too" = 0 ] || real_row "Markhaul.exe (Wine)" "$logs/wine-x1.txt" "$logs/wine-one.txt"
  echo
  awk -v k="$(median <"$logs/real-keeper.txt")" -v l="$list_mb" 'BEGIN {
    printf "The keeper after one paste of the %.1f MB list: peak %.1f MiB (the list + %.1f MiB).\n", l / 1e6, k / 1024, k / 1024 - l / 1048576 }'
  [ "$wine_too" = 0 ] || awk -v wf="$(median <"$logs/wine-read.txt")" -v rd="$(median <"$logs/real-read.txt")" \
    -v w="$(col 1 "$logs/wine-x1.txt")" -v o="$(col 1 "$logs/wine-one.txt")" 'BEGIN {
    printf "Wine'"'"'s read floor (markhaul-read-floor.exe, the same files, timed inside the program): %.0f ms, %.1fx the Linux read floor; Markhaul.exe'"'"'s difference is %.1fx it.\n", wf, wf / rd, (w - o) / wf }'
} | tee -a "$root/results.md"
