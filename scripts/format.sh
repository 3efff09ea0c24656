#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Formats the C++ sources by .clang-format with Debian's clang-format 14, and the shell scripts
of scripts/ and .ci/ by shfmt (their layout is in .editorconfig).

  scripts/format.sh           rewrites every tracked .cpp and .h file and every script in place
  scripts/format.sh --check   changes nothing: lists the files that differ, runs shellcheck on
                              the scripts (.shellcheckrc), then the documents' check
                              (scripts/check-docs.sh); fails if anything does
  scripts/format.sh FILE...   rewrites (or with --check, checks) just those files: .cpp and .h
                              by clang-format, the others by shfmt (and shellcheck)
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args --check ... -- "$@"
check=${opt_check:-0}

# Another version formats some constructs differently, so the versions are Debian 12's.
tools=()
command -v clang-format-14 >/dev/null || tools+=(clang-format-14)
command -v shfmt >/dev/null || tools+=(shfmt)
command -v shellcheck >/dev/null || tools+=(shellcheck)
((${#tools[@]} == 0)) || scripts/setup.sh "${tools[@]}"
formatter=clang-format-14

sources=()
scripts=()
for file in "${args[@]}"; do
  case "$file" in
  *.cpp | *.h) sources+=("$file") ;;
  *) scripts+=("$file") ;;
  esac
done
if ((${#args[@]} == 0)); then
  mapfile -t sources < <(git ls-files '*.cpp' '*.h')
  mapfile -t scripts < <(shfmt -f scripts .ci)
fi

if ((check == 0)); then
  ((${#sources[@]} == 0)) || printf '%s\0' "${sources[@]}" | xargs -0 "$formatter" -i --style=file
  ((${#scripts[@]} == 0)) || shfmt -w "${scripts[@]}"
  exit 0
fi

failed=0
# One run over all files; each difference is reported as "FILE:LINE:COLUMN: error: ...".
if ((${#sources[@]})); then
  mapfile -t differing < <(printf '%s\0' "${sources[@]}" |
    xargs -0 "$formatter" --style=file --dry-run --Werror 2>&1 >/dev/null |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
  if ((${#differing[@]})); then
    echo "Not formatted by .clang-format (scripts/format.sh rewrites them):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    failed=1
  else
    echo "${#sources[@]} C++ files formatted as .clang-format says"
  fi
fi
if ((${#scripts[@]})); then
  mapfile -t differing < <(shfmt -l "${scripts[@]}")
  if ((${#differing[@]})); then
    echo "Not formatted by shfmt (scripts/format.sh rewrites them; shfmt -d shows how):" >&2
    printf '  %s\n' "${differing[@]}" >&2
    failed=1
  fi
  if shellcheck "${scripts[@]}"; then
    echo "${#scripts[@]} scripts formatted by shfmt and clean by shellcheck"
  else
    failed=1
  fi
fi
((failed == 0)) || exit 1
((${#args[@]})) || scripts/check-docs.sh
