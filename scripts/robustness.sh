#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
The robustness checks: the whole test suite under ASan and UBSan, the kept fuzz corpus
replayed among it (cmake --build --preset asan, then ctest --preset sanitizers), then every
fuzz target of fuzz/targets.txt for a bounded time from the kept corpus and fresh seeds
(preset fuzz). Any sanitizer report, crash, leak, input slower than ten seconds or
allocation past the limit fails the script.

  scripts/robustness.sh

MARKHAUL_FUZZ_SECONDS  time per fuzz target (default: 30 s for the readers of files and the
                       whole run, 20 s for the three small parsers)
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args -- "$@"

# CI's fuzzing stays at three minutes in all: the small parsers run ten times faster and reach
# their coverage in seconds, so they give ten seconds each to the whole run. The corpus replay
# in the suite covers what earlier runs found.
fuzz_seconds_of() {
  if [ -n "${MARKHAUL_FUZZ_SECONDS:-}" ]; then
    echo "$MARKHAUL_FUZZ_SECONDS"
    return
  fi
  case "$1" in decode_base | url_query | keeper) echo 20 ;; *) echo 30 ;; esac
}
started=$SECONDS

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer (preset asan)"
source scripts/lib/fuzz.sh
markhaul_configure asan >/dev/null
cmake --build --preset asan
echo "sanitizer build took $((SECONDS - started)) s"
ctest --preset sanitizers

echo "== fuzz targets (preset fuzz)"
fuzz_started=$SECONDS
markhaul_fuzz_prepare markhaul-robustness || exit 1
echo "fuzz build and seeds took $((SECONDS - fuzz_started)) s"

# The readers of files run three quarters of their time on inputs laid out in memory, which run
# several times faster, and the last quarter on disk over the corpus grown so far, so that the
# path resolver and the system calls are fuzzed as well. The other targets read no file, or
# (the whole run) in memory only, as the readers' on-disk paths are fuzzed already.
fuzz_target() { # TARGET: fuzzes it; its lines go to $scratch/TARGET.out, status 1 on a finding
  local target=$1 fuzz_seconds disk_seconds places place seconds on_disk where log
  fuzz_seconds=$(fuzz_seconds_of "$target")
  mkdir -p "$scratch/corpus-$target"
  cp -r "fuzz/corpus/$target/." "$scratch/corpus-$target/"
  places="memory"
  case "$target" in catalog | store | settings) places="memory disk" ;; esac
  disk_seconds=$((fuzz_seconds / 4))
  for place in $places; do
    seconds=$fuzz_seconds
    on_disk=0
    where="in memory"
    if [ "$places" != memory ]; then seconds=$((fuzz_seconds - disk_seconds)); fi
    if [ "$place" = disk ]; then
      seconds=$disk_seconds
      on_disk=1
      where="on disk"
    fi
    [ "$seconds" -gt 0 ] || continue
    log="$scratch/$target-$place.log"
    if MARKHAUL_FUZZ_SCRATCH="$scratch" MARKHAUL_FUZZ_ON_DISK=$on_disk "$fuzz_bin/markhaul_fuzz_$target" \
      -max_total_time="$seconds" "${fuzz_limits[@]}" -print_final_stats=1 \
      -artifact_prefix="$findings/$target-$place-" \
      "$scratch/corpus-$target" "$scratch/seeds/$target" >"$log" 2>&1; then
      echo "fuzz $target $where: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)"
    else
      echo "fuzz $target $where: FINDING (input kept in $findings; replay with MARKHAUL_FUZZ_ON_DISK=$on_disk)"
      tail -n 60 "$log"
      return 1
    fi
  done
}

# Two lanes, one a core, of about the same length: the fuzzing takes half the wall time. Each
# target goes to the lane with the less time so far.
mapfile -t targets < <(markhaul_fuzz_targets)
lanes=("" "")
lane_seconds=(0 0)
for target in "${targets[@]}"; do
  lane=0
  ((lane_seconds[1] < lane_seconds[0])) && lane=1
  lanes[lane]+=" $target"
  lane_seconds[lane]=$((lane_seconds[lane] + $(fuzz_seconds_of "$target")))
done
lane_pids=()
for lane in "${lanes[@]}"; do
  (
    for target in $lane; do
      if fuzz_target "$target" >"$scratch/$target.out" 2>&1; then
        echo passed >"$scratch/$target.status"
      else
        echo failed >"$scratch/$target.status"
      fi
    done
  ) &
  lane_pids+=($!)
done
wait "${lane_pids[@]}"
passed=0
failed=0
for target in "${targets[@]}"; do
  cat "$scratch/$target.out"
  if [ "$(cat "$scratch/$target.status" 2>/dev/null)" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done

echo "robustness checks took $((SECONDS - started)) s"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
