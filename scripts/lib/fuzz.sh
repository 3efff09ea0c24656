# shellcheck shell=bash
# Sourced by the scripts that fuzz or replay the corpus; run from the top of the checkout.
#
#   markhaul_fuzz_targets         the fuzz targets' names, one a line, from fuzz/targets.txt
#   markhaul_fuzz_prepare NAME    builds the fuzz targets (preset fuzz), makes a scratch directory
#                                 NAME-XXXXXX on tmpfs where there is one ($scratch, removed when
#                                 the shell exits) with fresh seeds in $scratch/seeds/<target>,
#                                 keeps findings in $findings, and sets the sanitizers' options
#                                 and the limits of every fuzzing run (fuzz_limits); returns 1,
#                                 after the build's last lines, when the build fails
#
# The programs are markhaul_fuzz_<target> in the fuzz preset's tree ($fuzz_bin).
[ -z "${markhaul_fuzz_loaded:-}" ] || return 0
markhaul_fuzz_loaded=1
source "$(dirname "${BASH_SOURCE[0]}")/exit.sh"
source "$(dirname "${BASH_SOURCE[0]}")/build.sh"

markhaul_fuzz_targets() { sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' fuzz/targets.txt; }

fuzz_bin=$(markhaul_tree fuzz)
markhaul_fuzz_prepare() {
  local log targets
  scripts/setup.sh clang libclang-rt-14-dev >/dev/null
  mapfile -t targets < <(markhaul_fuzz_targets)
  log=$(mktemp "${TMPDIR:-/tmp}/markhaul-fuzz-build.XXXXXX")
  if ! { markhaul_configure fuzz && cmake --build --preset fuzz --target markhaul-fuzz-seeds "${targets[@]/#/markhaul_fuzz_}"; } >"$log" 2>&1; then
    tail -n 40 "$log"
    rm -f "$log"
    return 1
  fi
  rm -f "$log"

  local base=/dev/shm
  [ -d "$base" ] && [ -w "$base" ] || base=${TMPDIR:-/tmp}
  scratch=$(mktemp -d "$base/$1-XXXXXX")
  markhaul_at_exit rm -rf "$scratch"
  findings="$fuzz_bin/findings"
  mkdir -p "$findings"
  "$fuzz_bin/markhaul-fuzz-seeds" "$scratch/seeds" || return 1

  # Allocation stacks 8 frames deep instead of 30: they reach the reader that allocated, and
  # collecting them took an eighth of the catalogue target's time.
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:malloc_context_size=8
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  # Inputs up to 64 KiB: the readers may allocate the file's length plus a constant (the trailer
  # takes at most length + 32767 + 100 bytes, the catalogue scan 256 KiB), so any single
  # allocation of 1 MiB or more is a finding. Inputs grow from the corpus as libFuzzer sees fit:
  # forcing every input to 64 KiB (len_control=0) made each one cost a full-size file. Inputs
  # that take long (lists of 65536 marked articles, 64 KiB settings lines) are picked less often.
  # A hang, not a slow input, is a finding: a group whose marked articles all wrap negative took
  # about 3 s under the sanitizers on a busy machine, which a 1 s limit reported.
  # shellcheck disable=SC2034 # used by the scripts that source this one
  fuzz_limits=(-timeout=10 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=1 -entropic_scale_per_exec_time=1)
}
