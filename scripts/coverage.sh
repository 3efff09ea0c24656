#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Line coverage of the readers reached by the kept fuzz corpus alone:
  scripts/coverage.sh
Builds the fuzz targets of fuzz/targets.txt with clang's source-based coverage and a main that
replays files (build-coverage), replays fuzz/corpus/<target> through each, and prints the line
coverage of src/store, the settings reader, the decoder base rule, the query escaping, the
keeper's reading and the files of the run (src/harvest, through the whole-run target), then
every line of src/store the corpus does not reach. Fails when less than 90% of src/store's
lines are reached.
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

source scripts/lib/fuzz.sh
mapfile -t targets < <(markhaul_fuzz_targets)
readers=(
  src/store/CArticleStore.cpp src/store/CGroupCatalog.cpp src/store/CReadWindow.cpp
  src/store/CArticleStore.h src/store/CGroupCatalog.h src/store/LittleEndian.h
  src/harvest/Settings.cpp src/platform/CStdioFile.cpp
  src/harvest/DecodeServiceBase.h src/harvest/DecodeServiceBase.cpp
  src/harvest/UrlQuery.cpp src/keeper/AnnouncedText.cpp
  src/harvest/CHarvestDlg.cpp src/harvest/RunHarvest.cpp src/harvest/HarvestEntries.cpp src/harvest/ReportFiles.cpp
  src/harvest/ClipboardPublication.cpp src/harvest/CNothingFoundDiagnosis.cpp
)

scripts/setup.sh clang libclang-rt-14-dev llvm-14 >/dev/null
llvm_cov=$(command -v llvm-cov-14 || command -v llvm-cov)
llvm_profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
# No compiler cache: the coverage mapping keeps the paths the compiler was given, which the
# cache would make relative.
cmake --preset coverage >/dev/null
cmake --build build-coverage --target "${targets[@]/#/markhaul_replay_}" >/dev/null

profiles=build-coverage/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "${targets[@]}"; do
  LLVM_PROFILE_FILE="$profiles/$target.profraw" "build-coverage/markhaul_replay_$target" "fuzz/corpus/$target" \
    2>/dev/null | sed "s/^/$target: /"
  objects+=(-object "build-coverage/markhaul_replay_$target")
done
"$llvm_profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/corpus.profdata"

# Per source line, the count of every binary merged; the first object is given without -object.
# Warnings about functions whose data differ between binaries (the same inline function
# instrumented in each) do not change the line counts.
"$llvm_cov" export -format=lcov -instr-profile="$profiles/corpus.profdata" "${objects[@]:1}" 2>/dev/null |
  awk -v root="$PWD/" '
      /^SF:/ { file = substr($0, 4); sub(/\/build-coverage\/\.\.\//, "/", file); sub(root, "", file) }
      /^DA:/ { split(substr($0, 4), f, ","); if (!((file, f[1]) in hit)) lines[file]++; if (f[2] > 0) hit[file, f[1]] = 1; else if (!((file, f[1]) in hit)) hit[file, f[1]] = 0 }
      END { for (key in hit) { split(key, k, SUBSEP); print k[1] ":" k[2] ":" hit[key] } }' |
  sort -t: -k1,1 -k2,2n >"$profiles/lines.txt"

echo
printf '%-36s %6s %7s %9s\n' file lines reached coverage
for reader in "${readers[@]}"; do
  awk -F: -v f="$reader" '$1 == f { n++; r += $3 } END { if (n) printf "%-36s %6d %7d %8.1f%%\n", f, n, r, 100 * r / n }' \
    "$profiles/lines.txt"
done

echo
echo "lines of src/store the corpus does not reach:"
awk -F: '$1 ~ /^src\/store\// && $3 == 0 { print $1 ":" $2 }' "$profiles/lines.txt" | while IFS=: read -r file line; do
  printf '  %s:%s: %s\n' "$file" "$line" "$(sed -n "${line}p" "$file" | sed -E 's/^ +//')"
done

# The whole run's share: every file of src/harvest that a replay program holds.
awk -F: '$1 ~ /^src\/harvest\// { n++; r += $3 } END { if (n) printf "\nsrc/harvest: %d of %d lines reached by the corpus (%.1f%%)\n", r, n, 100 * r / n }' \
  "$profiles/lines.txt"

read -r lines reached < <(awk -F: '$1 ~ /^src\/store\// { n++; r += $3 } END { print n, r }' "$profiles/lines.txt")
percent=$(awk -v l="$lines" -v r="$reached" 'BEGIN { printf "%.1f", 100 * r / l }')
echo
echo "src/store: $reached of $lines lines reached by the corpus ($percent%)"
awk -v p="$percent" 'BEGIN { exit !(p >= 90) }' || {
  echo "coverage: below 90% of src/store"
  exit 1
}
