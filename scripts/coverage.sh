#!/usr/bin/env bash
# Line coverage of the readers reached by the kept fuzz corpus alone:
#   scripts/coverage.sh
# Builds the fuzz targets with clang's source-based coverage and a main that replays files
# (build-coverage), replays fuzz/corpus/<target> through each, and prints the line coverage of
# src/store, the settings reader, the decoder base rule, the query escaping and the keeper's
# reading, then every line of src/store the corpus does not reach. Fails when less than 90% of
# src/store's lines are reached.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(catalog store settings decode_base url_query keeper)
readers=(
  src/store/CArticleStore.cpp src/store/CGroupCatalog.cpp src/store/CReadWindow.cpp
  src/store/CArticleStore.h src/store/CGroupCatalog.h src/store/LittleEndian.h
  src/harvest/Settings.cpp src/platform/CStdioFile.cpp
  src/harvest/DecodeServiceBase.cpp src/harvest/UrlQuery.cpp src/keeper/AnnouncedText.cpp
)

scripts/setup.sh clang libclang-rt-14-dev llvm-14 > /dev/null
clangxx=$(command -v clang++-14 || command -v clang++)
llvm_cov=$(command -v llvm-cov-14 || command -v llvm-cov)
llvm_profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cmake -S fuzz -B build-coverage -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$clangxx" \
  -DMARKHAUL_FUZZ_COVERAGE=ON > /dev/null
cmake --build build-coverage > /dev/null

profiles=build-coverage/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "${targets[@]}"; do
  LLVM_PROFILE_FILE="$profiles/$target.profraw" build-coverage/markhaul_replay_$target "fuzz/corpus/$target" \
    2> /dev/null | sed "s/^/$target: /"
  objects+=(-object "build-coverage/markhaul_replay_$target")
done
"$llvm_profdata" merge -sparse "$profiles"/*.profraw -o "$profiles/corpus.profdata"

# The first object is given without -object, as llvm-cov wants it.
cov_args=(-instr-profile="$profiles/corpus.profdata" "${objects[@]:1}")
echo
"$llvm_cov" report "${cov_args[@]}" "${readers[@]}" | sed -E 's/ +/ /g' \
  | awk '{ if (NR == 1 || $1 ~ /^(src|TOTAL)/) print }' \
  | awk 'NR == 1 { print "file | lines | missed | line coverage"; next } { print $1 " | " $(NF-3) " | " $(NF-2) " | " $(NF-1) }'

echo
echo "lines of src/store the corpus does not reach:"
"$llvm_cov" export -format=lcov "${cov_args[@]}" src/store/*.cpp src/store/*.h \
  | awk -F'[:,]' '/^SF:/ { file = $2 } /^DA:/ && $3 == 0 { print file ":" $2 }' \
  | sed "s|^$PWD/||" | sort -t: -k1,1 -k2,2n | while IFS=: read -r file line; do
      printf '  %s:%s: %s\n' "$file" "$line" "$(sed -n "${line}p" "$file" | sed -E 's/^ +//')"
    done

store=$("$llvm_cov" report "${cov_args[@]}" src/store/*.cpp src/store/*.h | awk '$1 == "TOTAL" { print $(NF-3), $(NF-2) }')
read -r lines missed <<<"$store"
percent=$(awk -v l="$lines" -v m="$missed" 'BEGIN { printf "%.1f", 100 * (l - m) / l }')
echo
echo "src/store: $((lines - missed)) of $lines lines reached by the corpus ($percent%)"
awk -v p="$percent" 'BEGIN { exit !(p >= 90) }' || { echo "coverage: below 90% of src/store"; exit 1; }
