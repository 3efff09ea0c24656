#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Checks that the release artifacts come out the same from any build of one tree: builds the
Debian package and the Windows zip twice (scripts/package-deb.sh, scripts/build-windows.sh
-DMARKHAUL_BUILD_TESTS=OFF), without a compiler cache, in two copies of the tree
at different paths, with different umasks and time zones and at different times, and fails
unless both pairs are identical byte for byte. diffoscope, installed then, shows where two
differ.

  scripts/reproducible.sh [--keep DIR]

--keep DIR copies the first build's package and zip into DIR, for the package test to check
without building them a third time.
The copies hold the tree as it is, uncommitted changes included. The zip's builds leave out the
tests: a full cross build of what goes into the zip costs less than a minute of CPU.
TEXT
}
repo=$(cd "$(dirname "$0")/.." && pwd)
started=$SECONDS
source "$repo/scripts/lib/args.sh"
markhaul_args --keep= -- "$@"
keep_dir=""
[ -z "${opt_keep:-}" ] || keep_dir=$(realpath -m "$opt_keep")

source "$repo/scripts/lib/exit.sh"
"$repo/scripts/setup.sh" dpkg-dev
scratch=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-reproducible.XXXXXX")
keep="" # set when the trees are kept for a look
remove_scratch() { [ -n "$keep" ] || rm -rf "$scratch"; }
markhaul_at_exit remove_scratch

# Paths of different lengths: a build path that leaks would move every offset after it.
first="$scratch/a/markhaul"
second="$scratch/second-build/elsewhere/markhaul"
copy_tree() { # DIR
  mkdir -p "$1"
  (cd "$repo" && git ls-files -z --cached --others --exclude-standard |
    tar --create --null --files-from=- --ignore-failed-read 2>/dev/null) | tar --extract --directory="$1"
}

build() { # DIR UMASK TZ
  local started=$SECONDS
  mkdir -p "$(dirname "$1")"
  (
    umask "$2"
    copy_tree "$1"
    cd "$1"
    export TZ="$3" CCACHE_DISABLE=1
    unset SOURCE_DATE_EPOCH
    scripts/package-deb.sh
    scripts/build-windows.sh -DMARKHAUL_BUILD_TESTS=OFF
  ) >"$1.log" 2>&1 || {
    keep=1
    tail -n 30 "$1.log"
    echo "reproducible.sh: the build in $1 failed ($1.log)" >&2
    exit 1
  }
  echo "built in $1 (umask $2, TZ=$3) in $((SECONDS - started)) s"
}

build "$first" 022 UTC
build "$second" 027 Pacific/Kiritimati

differ=0
for artifact in "$first"/dist/*.deb "$first"/dist/*.zip; do
  name=$(basename "$artifact")
  if cmp -s "$artifact" "$second/dist/$name"; then
    echo "same: $name $(sha256sum <"$artifact" | cut -d' ' -f1)"
    continue
  fi
  differ=1
  echo "DIFFERENT: $name"
  "$repo/scripts/setup.sh" diffoscope
  # diffoscope ends with status 1 when it found differences, which is known by now.
  timeout 600 diffoscope --text - "$artifact" "$second/dist/$name" || true
done
if ((differ)); then
  keep=1
  echo "reproducible.sh: two builds differ; both trees and their logs are in $scratch" >&2
  exit 1
fi
if [ -n "$keep_dir" ]; then
  mkdir -p "$keep_dir"
  cp "$first"/dist/*.deb "$first"/dist/*.zip "$keep_dir/"
fi
echo "reproducible.sh: both builds gave the same package and zip ($((SECONDS - started)) s)"
