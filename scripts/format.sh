#!/usr/bin/env bash
set -euo pipefail
usage() {
    cat <<'TEXT'
Formats the C++ sources by .clang-format with Debian's clang-format 14.

  scripts/format.sh           rewrites every tracked .cpp and .h file in place
  scripts/format.sh --check   changes nothing; lists the files that differ and fails if any does
  scripts/format.sh FILE...   rewrites (or with --check, checks) just those files
TEXT
}
cd "$(dirname "$0")/.."

check=0
if [ "${1:-}" = "--check" ]; then
    check=1
    shift
fi
case "${1:-}" in
-h | --help)
    usage
    exit 0
    ;;
-*)
    echo "format.sh: unknown option '$1' (try --help)" >&2
    exit 2
    ;;
esac

# Another version formats some constructs differently, so the version is pinned.
command -v clang-format-14 >/dev/null || scripts/setup.sh clang-format-14
formatter=clang-format-14

files=("$@")
if ((${#files[@]} == 0)); then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

if ((check == 0)); then
    printf '%s\0' "${files[@]}" | xargs -0 "$formatter" -i --style=file
    exit 0
fi

# One run over all files; each difference is reported as "FILE:LINE:COLUMN: error: ...".
mapfile -t differing < <(printf '%s\0' "${files[@]}" |
    xargs -0 "$formatter" --style=file --dry-run --Werror 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if ((${#differing[@]})); then
    echo "Not formatted by .clang-format (scripts/format.sh rewrites them):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
