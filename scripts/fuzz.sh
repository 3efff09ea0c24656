#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Long fuzzing runs from the kept corpus, one target after another, in memory:
  scripts/fuzz.sh [--minutes N | --seconds N] [--no-merge | --from-seeds] [target...]
  scripts/fuzz.sh --minimize [target...]
Each target runs for the given time (default 10 minutes) from fuzz/corpus/<target> and fresh
seeds; what reached new coverage is then merged back into fuzz/corpus/<target> (unless
--no-merge). Per target it prints the inputs run, inputs a second (wall clock, and per second
of CPU the fuzzer had), libFuzzer's cov and ft, the corpus before and after, and findings,
which are kept in findings/ of the fuzz preset's tree. A finding's input goes into the corpus with its fix.
--from-seeds leaves the kept corpus out and unchanged: the rate from the seeds alone.
--minimize rewrites each kept corpus as its minimal subset (libFuzzer's -merge=1) and stops.
The targets are those of fuzz/targets.txt.
On a shared machine run it as: nice -n 19 taskset -c 1 scripts/fuzz.sh ...
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args --minutes= --seconds= --no-merge --minimize --from-seeds ... -- "$@"
source scripts/lib/fuzz.sh
mapfile -t all_targets < <(markhaul_fuzz_targets)
seconds=${opt_seconds:-600}
[ -z "${opt_minutes:-}" ] || seconds=$((opt_minutes * 60))
merge=1
[ "${opt_no_merge:-0}" = 0 ] || merge=0
[ "${opt_from_seeds:-0}" = 0 ] || merge=0
minimize=${opt_minimize:-0}
from_seeds=${opt_from_seeds:-0}
targets=("${args[@]}")
((${#targets[@]})) || targets=("${all_targets[@]}")
for target in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $target "* ]] || {
    echo "fuzz.sh: no target $target (${all_targets[*]})" >&2
    exit 2
  }
done

markhaul_fuzz_prepare markhaul-fuzz-run || exit 1

count() { find "$1" -type f 2>/dev/null | wc -l; }
milliseconds() { # TIME: times' 1m2.345s; 0 for anything else
  [[ "$1" =~ ^([0-9]+)m([0-9]+)\.([0-9]{3})s$ ]] || { echo 0 && return; }
  echo $(((BASH_REMATCH[1] * 60 + 10#${BASH_REMATCH[2]}) * 1000 + 10#${BASH_REMATCH[3]}))
}

if ((minimize)); then
  for target in "${targets[@]}"; do
    kept="fuzz/corpus/$target"
    mkdir -p "$kept" "$scratch/min-$target"
    before=$(count "$kept")
    "$fuzz_bin/markhaul_fuzz_$target" -merge=1 "${fuzz_limits[@]}" "$scratch/min-$target" "$kept" \
      >"$scratch/$target-minimize.log" 2>&1 || {
      tail -n 40 "$scratch/$target-minimize.log"
      exit 1
    }
    rm -f "$kept"/*
    cp "$scratch/min-$target"/* "$kept"/
    echo "$target: $before inputs minimized to $(count "$kept")"
  done
  exit 0
fi

failed=0
for target in "${targets[@]}"; do
  kept="fuzz/corpus/$target"
  mkdir -p "$kept"
  work="$scratch/corpus-$target"
  mkdir -p "$work"
  ((from_seeds)) || cp -r "$kept"/. "$work"/
  before=$(count "$kept")
  log="$scratch/$target.log"
  from="$before kept inputs and the seeds"
  ((from_seeds)) && from="the seeds"
  echo "== $target: ${seconds} s from $from"
  status=0
  # times prints the CPU the fuzzer used, so that a loaded machine's rate can be told apart.
  (
    "$fuzz_bin/markhaul_fuzz_$target" -max_total_time="$seconds" "${fuzz_limits[@]}" -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" "$work" "$scratch/seeds/$target" >"$log" 2>&1 || exit $?
    times >"$scratch/$target.times"
  ) || status=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  cpu_ms=0
  if [ -s "$scratch/$target.times" ]; then
    # The second line holds the children's user and system time.
    read -r user system <<<"$(sed -n 2p "$scratch/$target.times")"
    cpu_ms=$(($(milliseconds "$user") + $(milliseconds "$system")))
  fi
  cpu=$((cpu_ms / 1000)).$((cpu_ms % 1000 / 100))
  per_cpu=-
  ((cpu_ms == 0)) || per_cpu=$((${runs:-0} * 1000 / cpu_ms))

  if ((status == 0)) && ((merge)); then
    "$fuzz_bin/markhaul_fuzz_$target" -merge=1 "${fuzz_limits[@]}" "$kept" "$work" "$scratch/seeds/$target" >"$scratch/$target-merge.log" 2>&1 ||
      {
        echo "$target: merging back failed"
        tail -n 20 "$scratch/$target-merge.log"
        status=1
      }
  fi
  after=$(count "$kept")
  if ((status == 0)); then
    echo "$target: ${runs:-?} inputs, ${rate:-?}/s (${per_cpu}/s of CPU over $cpu s), cov ${cov:-?}, ft ${ft:-?}, kept corpus $before -> $after, findings 0"
  else
    failed=$((failed + 1))
    echo "$target: FINDING after ${runs:-?} inputs; kept in $findings (replay: $fuzz_bin/markhaul_fuzz_$target FILE)"
    grep -E 'ERROR|finding|SUMMARY|Test unit written' "$log" | head -n 10
  fi
done
echo "load: $(uptime)"
[ "$failed" -eq 0 ]
