#!/usr/bin/env bash
set -euo pipefail
usage() {
    cat <<'TEXT'
Builds a release from a clean tree: dist/markhaul_<version>_amd64.deb and
dist/Markhaul-<version>-win64.zip, both without a compiler cache, then dist/SHA256SUMS, and
checks them: lintian and the package test on the package, the DLL check and the Windows tests
under Wine on the build that packed the zip, and the list on the clipboard of every desktop's
session (scripts/desktops.sh, three runs each). Ends with the release notes (the changelog's top
entry), the artifacts' sizes and their checksums.

  scripts/release.sh

Two runs on one commit give the same bytes, whatever the checkout's path, the time, the umask
and the time zone; scripts/reproducible.sh checks that (docs/release.md).
TEXT
}
case "${1:-}" in
"") ;;
-h | --help) usage; exit 0 ;;
*) echo "release.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
source scripts/lib/build.sh
started=$SECONDS

if [ -n "$(git status --porcelain)" ]; then
    echo "release.sh: the tree has changes that are not committed:" >&2
    git status --short >&2
    exit 1
fi

scripts/setup.sh dpkg-dev
# Every time stamp of the build is the release's date; nothing is taken from a compiler cache,
# so the artifacts are what this tree's sources make.
export SOURCE_DATE_EPOCH CCACHE_DISABLE=1
SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH='' markhaul_release_date)
version=$(dpkg-parsechangelog -l packaging/debian/changelog -SVersion)
rm -rf build-deb build-win dist

echo "== the Debian package"
log=$(mktemp)
scripts/package-deb.sh | tee "$log"
package=$(tail -n 1 "$log")
rm "$log"
echo "== the Windows zip, its build's DLL check and tests under Wine"
scripts/test-windows.sh
zip="dist/Markhaul-$version-win64.zip"
[ -f "$zip" ] || { echo "release.sh: no $zip" >&2; exit 1; }

(cd dist && sha256sum -- "$(basename "$package")" "$(basename "$zip")" >SHA256SUMS && sha256sum -c SHA256SUMS)

echo "== the package test"
# The build tree it compares with is no release artifact: it may come from the cache.
env -u CCACHE_DISABLE MARKHAUL_PACKAGE="$package" scripts/package-test.sh
echo "== the clipboard in every desktop's session"
env -u CCACHE_DISABLE scripts/desktops.sh --runs 3

echo
echo "== Markhaul $version, released $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M UTC')"
dpkg-parsechangelog -l packaging/debian/changelog -SChanges | sed '1,3d'
echo
(cd dist && for file in "$(basename "$package")" "$(basename "$zip")"; do
    printf '%10d bytes  %s\n' "$(stat -c %s "$file")" "$file"
done)
cat dist/SHA256SUMS
echo "release.sh took $((SECONDS - started)) s"
