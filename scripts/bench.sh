#!/usr/bin/env bash
# Measures discovery and a whole harvest over the size ladder (1x, 2x, 4x of 100,000 catalogue
# records, 500 groups with files, 200,000 marked articles) and prints the table.
#
# Builds Release in build-bench, writes the data under scratch/bench (generated once, again when
# the generator changes), and for every size runs, side by side: the I/O floor (cat of every file
# the run reads, to /dev/null), a second floor (markhaul-bench read: the same files through one
# reused buffer, as cat's buffer per file costs more than the reading on some machines), the
# whole harvest and discovery alone, all with a warm page cache, MARKHAUL_BENCH_REPEAT times
# (default 5), and reports medians. System calls come from one run under strace -c -f, peak
# memory from one run under /usr/bin/time -v (with the tests' recording host, and with a host
# that passes the clipboard text on).
#
# Environment: MARKHAUL_BENCH_SCALES ("1 2 4"), MARKHAUL_BENCH_REPEAT (5), MARKHAUL_BENCH_DIR
# (scratch/bench), MARKHAUL_BENCH_SKIP_SETUP=1 to skip installing packages.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

read -r -a scales <<<"${MARKHAUL_BENCH_SCALES:-1 2 4}"
repeat=${MARKHAUL_BENCH_REPEAT:-5}
root=$(realpath -m "${MARKHAUL_BENCH_DIR:-$repo/scratch/bench}")

[ "${MARKHAUL_BENCH_SKIP_SETUP:-0}" = 1 ] || scripts/setup.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMARKHAUL_BUILD_GUI=OFF \
  -DMARKHAUL_BUILD_TESTS=ON -DMARKHAUL_BUILD_BENCH=ON >/dev/null
cmake --build build-bench --target markhaul-bench markhaul-bench-data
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
  whole_med=$(median <"$logs/harvest-x$s.txt")
  inner_med=$(median <"$logs/harvest-inner-x$s.txt")
  cpu_med=$(median <"$logs/harvest-cpu-x$s.txt")
  disc_med=$(median <"$logs/discover-x$s.txt")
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
    -v w="$whole_med" -v in_="$inner_med" -v cp="$cpu_med" -v f="$floor_med" -v rd="$read_med" -v n="${net[0]}" -v dw="$disc_med" \
    -v dn="$disc_net" -v sc="$scanned" -v r1="$rss_recording" -v r2="$rss_pass_on" -v gr="$growth" \
    -v mb="$(expect bytes "$exp")" 'BEGIN {
      printf "| %dx | %d / %d / %d | %.0f MB | %.0f ms (%.0f, CPU %.0f) | %.0f ms | %.2f | %.0f ms | %.1f | %s | %d | %.3f | %.0f ms | %d | %.0fx | %.1f MiB | %.1f MiB |",
        s, rec, g, m, mb / 1e6, w, in_, cp, f, w / f, rd, w / rd, gr, n, n / m, dw, dn, sc / dn, r1 / 1024, r2 / 1024 }')")
  kinds+=("$(printf '| %dx | %d | %d | %d | %d | %d | %d | %d | %d | %d | %.1f |' "$s" "${net[0]}" "${net[1]}" \
    "${net[2]}" "${net[3]}" "${net[4]}" "${net[5]}" "${net[6]}" "${net[7]}" "${net[8]}" \
    "$(awk -v a="${net[2]}" -v g="$groups" 'BEGIN { print a / g }')")")
done

{
  echo "Markhaul benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- src/platform src/store src/harvest || echo ' (core modified)'), medians of $repeat, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after"
  echo
  echo "| size | records / groups / marked | data | harvest wall (in-process, CPU) | I/O floor (cat) | harvest / cat | read floor | harvest / read | growth | harvest syscalls | per article | discovery wall | discovery syscalls | fewer than 1 per record | peak RSS | peak RSS, pass-on host |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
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
