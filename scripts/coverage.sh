#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Line coverage of the readers reached by the kept fuzz corpus alone:
  scripts/coverage.sh
Builds the fuzz targets of fuzz/targets.txt with clang's source-based coverage and a main that
replays files (CMake preset "coverage"), then runs scripts/markhaul/coverage.py, which replays
fuzz/corpus/<target> through each, and prints the line coverage of src/store, the settings
reader, the decoder base rule, the query escaping, the keeper's reading and the files of the run
(src/harvest, through the whole-run target), then every line of src/store the corpus does not
reach. Fails when less than 90% of src/store's lines are reached.
TEXT
}
case "${1:-}" in
"") ;;
-h | --help)
  usage
  exit 0
  ;;
*)
  echo "coverage.sh: unknown argument '$1' (try --help)" >&2
  exit 2
  ;;
esac
cd "$(dirname "$0")/.."
export PYTHONPATH="$PWD/scripts${PYTHONPATH:+:$PYTHONPATH}"

source scripts/lib/fuzz.sh
mapfile -t targets < <(markhaul_fuzz_targets)
scripts/setup.sh clang libclang-rt-14-dev llvm-14 >/dev/null
# No compiler cache: the coverage mapping keeps the paths the compiler was given, which the
# cache would make relative.
cmake --preset coverage >/dev/null
python3 -m markhaul.presets build coverage "${targets[@]/#/markhaul_replay_}" >/dev/null
python3 -m markhaul.coverage "${targets[@]}"
