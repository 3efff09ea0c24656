# shellcheck shell=bash
# Sourced by the fuzzing scripts (fuzz.sh, robustness.sh) with a name for the scratch directory:
#   source scripts/fuzz-env.sh markhaul-fuzz-run
# Builds the fuzz targets in build-fuzz, makes a scratch directory on tmpfs where there is one
# ($scratch, removed when the caller exits) with fresh seeds in $scratch/seeds/<target>, keeps
# findings in $findings, and sets the sanitizers' options and the limits of every fuzzing run
# (fuzz_limits).
scripts/setup.sh clang libclang-rt-14-dev > /dev/null
markhaul_clangxx=$(command -v clang++-14 || command -v clang++)
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$markhaul_clangxx" > /dev/null
markhaul_build_log=$(mktemp "${TMPDIR:-/tmp}/markhaul-fuzz-build.XXXXXX")
cmake --build build-fuzz > "$markhaul_build_log" || { tail -n 40 "$markhaul_build_log"; rm -f "$markhaul_build_log"; exit 1; }
rm -f "$markhaul_build_log"

markhaul_scratch_base=/dev/shm
[ -d "$markhaul_scratch_base" ] && [ -w "$markhaul_scratch_base" ] || markhaul_scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$markhaul_scratch_base/$1-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
findings="$PWD/build-fuzz/findings"
mkdir -p "$findings"
build-fuzz/markhaul-fuzz-seeds "$scratch/seeds"

# Allocation stacks 8 frames deep instead of 30: they reach the reader that allocated, and
# collecting them took an eighth of the catalogue target's time.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:malloc_context_size=8
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Inputs up to 64 KiB: the readers may allocate the file's length plus a constant (the trailer
# takes at most length + 32767 + 100 bytes, the catalogue scan 256 KiB), so any single
# allocation of 1 MiB or more is a finding. Inputs grow from the corpus as libFuzzer sees fit:
# forcing every input to 64 KiB (len_control=0) made each one cost a full-size file. Inputs that
# take long (lists of 65536 marked articles, 64 KiB settings lines) are picked less often. A
# hang, not a slow input, is a finding: a group whose marked articles all wrap negative took
# about 3 s under the sanitizers on a busy machine, which a 1 s limit reported.
# shellcheck disable=SC2034 # used by the scripts that source this one
fuzz_limits=(-timeout=10 -max_len=65536 -rss_limit_mb=1024 -malloc_limit_mb=1 -entropic_scale_per_exec_time=1)
