#!/usr/bin/env bash
# shellcheck disable=SC2016 # the backticks are the documents' own
# scripts/check-docs.sh against a small tree of its own: each row of the table is one document
# line, which the check must pass, or fail naming the stale name it plants.
#   tests/docs/check-docs-test.sh [CHECK]   (default: this checkout's scripts/check-docs.sh)
set -euo pipefail

check=${1:-$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-docs.sh}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/src/store" "$tree/scripts" "$tree/docs"
cat >"$tree/src/store/CStore.h" <<'CODE'
class CStore {
public:
    static constexpr int kSlotSize = 32;
    void FindFields();
    int m_nCount = 0;
};
CODE
# Helper is in the tree, but as no member of CStore.
printf 'void Helper();\n' >"$tree/src/store/Helpers.h"
printf '#!/bin/sh\n' >"$tree/scripts/run.sh"
printf '{ "configurePresets": [ { "name": "default" } ] }\n' >"$tree/CMakePresets.json"
# A stale name the tree still mentions in a document is still stale.
printf 'The working copy (`m_workingCopy`).\n' >"$tree/docs/old.md"
printf 'CreateFileA\nbuild*/**\n' >"$tree/allow-list.txt"
git -C "$tree" init -q
git -C "$tree" add .

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expected status | a document's text ('\n' for a line break) | the name the check must print
cases=(
    '0|`CStore::FindFields()` reads `m_nCount` slots of `kSlotSize` bytes (`CStore`).|'
    '0|In `CStore.h`, `src/store/CStore.h`, `src/store/CStore`, `store/CStore.h`, `src/<layer>/` and `src/*/CStore.h`.|'
    '0|```\nscripts/run.sh --quick\ncmake --preset default    # or cmake --preset NAME\n```|'
    '0|`cmake --preset=default`; `CreateFileA(name)`, allowed; `build/bin/markhaul`, a build output.|'
    '0|`~/.wine/drive_c/Program Files/Agent`, `/usr/bin`, `http://example.net/a/b` are not the tree.|'
    '0|Words outside backticks are prose: m_workingCopy, CGone::Gone().|'
    '1|The zeroed copy (`m_workingCopy`).|m_workingCopy'
    '1|Its size (`CStore::kWorkingCopySize`).|kWorkingCopySize'
    '1|A function that left the class: `CStore::Helper()`.|CStore::Helper'
    '1|A class that went: `CGrowingBuffer`.|CGrowingBuffer'
    '1|A call that went: `PrepareWorkingCopy()`.|PrepareWorkingCopy'
    '1|A file that went: `src/store/CGone.cpp`.|src/store/CGone.cpp'
    '1|A file named after a class that went: `CGone.h`.|CGone.h'
    '1|A folder that went: `src/gone/`.|src/gone/'
    '1|```\nscripts/gone.sh\n```|scripts/gone.sh'
    '1|`cmake --preset gone`|--preset gone'
)
for row in "${cases[@]}"; do
    IFS='|' read -r expected text stale <<<"$row"
    printf 'Intro line.\n%b\n' "$text" >"$tree/doc.md"
    status=0
    output=$("$check" --root "$tree" --allow-list "$tree/allow-list.txt" "$tree/doc.md" 2>&1) || status=$?
    if [ "$status" != "$expected" ]; then
        fail "status $status, not $expected, for: $text"$'\n'"$output"
    elif [ -n "$stale" ] && ! grep -qF -- "\`$stale\`" <<<"$output"; then
        fail "the check did not name '$stale' for: $text"$'\n'"$output"
    fi
done

# Without documents it reads the tree's own, and the allow-list has no say over other names.
status=0
output=$("$check" --root "$tree" --allow-list "$tree/allow-list.txt" 2>&1) || status=$?
if [ "$status" != 1 ] || ! grep -qF 'docs/old.md:1: `m_workingCopy`' <<<"$output"; then
    fail "the tree's own docs/old.md was not checked (status $status):"$'\n'"$output"
fi

if ((failures)); then
    echo "$failures failures in ${#cases[@]} cases and the tree's own documents" >&2
    exit 1
fi
echo "the docs check passed and failed where it should"
