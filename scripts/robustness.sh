#!/usr/bin/env bash
# The robustness checks: the whole test suite under ASan and UBSan, then every fuzz target for
# a bounded time from freshly generated seeds. Any sanitizer report, crash, leak, input slower
# than ten seconds or allocation past the limit fails the script.
#   MARKHAUL_FUZZ_SECONDS  time per fuzz target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

fuzz_seconds=${MARKHAUL_FUZZ_SECONDS:-60}
started=$SECONDS

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMARKHAUL_SANITIZE=ON -DMARKHAUL_BUILD_GUI=OFF -DMARKHAUL_BUILD_BENCH=OFF > /dev/null
cmake --build build-asan
ctest --test-dir build-asan --output-on-failure -j2

echo "== fuzz targets (build-fuzz), ${fuzz_seconds} s each"
clangxx=$(command -v clang++-14 || command -v clang++)
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clangxx" > /dev/null
cmake --build build-fuzz

scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/markhaul-robustness-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings="$PWD/build-fuzz/findings"
mkdir -p "$findings"
build-fuzz/markhaul-fuzz-seeds "$scratch/seeds"

# Inputs up to 64 KiB: the readers may allocate the file's length plus a constant (the trailer
# takes at most length + 32767 + 100 bytes, the catalogue scan 256 KiB), so any single
# allocation of 1 MiB or more is a finding. The seeds reach nearly all coverage at once, so
# inputs may take the whole 64 KiB from the start (len_control=0) rather than grow slowly.
# Most of the time goes to inputs laid out in memory, which run several times faster; the last
# quarter lays the grown corpus out on disk, so that the path resolver and the system calls
# are fuzzed as well.
disk_seconds=$((fuzz_seconds / 4))
memory_seconds=$((fuzz_seconds - disk_seconds))
passed=0
failed=0
for target in catalog store settings; do
  mkdir -p "$scratch/corpus-$target"
  found=0
  for place in memory disk; do
    seconds=$memory_seconds
    on_disk=0
    where="in memory"
    if [ "$place" = disk ]; then seconds=$disk_seconds; on_disk=1; where="on disk"; fi
    [ "$seconds" -gt 0 ] || continue
    log="$scratch/$target-$place.log"
    # A hang, not a slow input: a group whose marked articles all wrap negative takes about 3 s
    # under the sanitizers on a busy machine, which a 1 s limit reported as a finding.
    if MARKHAUL_FUZZ_SCRATCH="$scratch" MARKHAUL_FUZZ_ON_DISK=$on_disk build-fuzz/markhaul_fuzz_$target \
         -max_total_time="$seconds" -timeout=10 -max_len=65536 -len_control=0 \
         -rss_limit_mb=1024 -malloc_limit_mb=1 -print_final_stats=1 \
         -artifact_prefix="$findings/$target-$place-" \
         "$scratch/corpus-$target" "$scratch/seeds/$target" > "$log" 2>&1; then
      echo "fuzz $target $where: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
    else
      found=1
      echo "fuzz $target $where: FINDING (input kept in $findings; replay with MARKHAUL_FUZZ_ON_DISK=$on_disk)"
      tail -n 60 "$log"
      break
    fi
  done
  if [ "$found" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done

echo "robustness checks took $((SECONDS - started)) s"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
