#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Builds a release from a clean tree and checks it:

  1. scripts/reproducible.sh: dist/markhaul_<version>_amd64.deb and
     dist/Markhaul-<version>-win64.zip, each built twice without a compiler cache, in two
     copies of the tree at different paths, umasks and time zones, and the same byte for byte;
     then dist/SHA256SUMS.
  2. scripts/test-windows.sh: the Windows tree (preset "windows") with its DLL check and its
     tests under Wine; the zip it packs must be the released zip byte for byte.
  3. scripts/package-test.sh on the released package: lintian, the manual page, a run from it.
  4. scripts/desktops.sh on the two desktop rows users meet first: GNOME with Xwayland, and
     Markhaul.exe under Wine. The whole matrix is scripts/desktops.sh alone.

It ends with the release notes (the changelog's top entry), the artifacts' sizes, their
checksums and the time each stage took.

  scripts/release.sh
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args -- "$@"
source scripts/lib/exit.sh
source scripts/lib/build.sh
source scripts/lib/stage.sh

if [ -n "$(git status --porcelain)" ]; then
  echo "release.sh: the tree has changes that are not committed:" >&2
  git status --short >&2
  exit 1
fi

scripts/setup.sh dpkg-dev
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH='' markhaul_release_date)
version=$(dpkg-parsechangelog -l packaging/debian/changelog -SVersion)
package="dist/markhaul_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
zip="dist/Markhaul-$version-win64.zip"
rm -rf dist

# The two uncached builds of the reproducibility check are the release: nothing in them comes
# from a compiler cache, so the artifacts are what this tree's sources make.
markhaul_stage "the package and the zip, built twice: the same bytes" scripts/reproducible.sh --keep dist
(cd dist && sha256sum -- "${package#dist/}" "${zip#dist/}" >SHA256SUMS && sha256sum -c SHA256SUMS)

# The tree the tests run in may take objects from the cache: the zip it packs, compared with
# the released one, shows that the tests ran the released Markhaul.exe.
released=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-release.XXXXXX")
markhaul_at_exit rm -rf "$released"
cp "$zip" "$released/"
markhaul_stage "the Windows build's DLL check and tests under Wine" scripts/test-windows.sh
cmp "$released/${zip#dist/}" "$zip" || {
  echo "release.sh: the zip of the tested Windows tree differs from the released one" >&2
  exit 1
}
markhaul_stage "the package test" env MARKHAUL_PACKAGE="$package" scripts/package-test.sh
markhaul_stage "the list on the clipboard after Markhaul exits: GNOME with Xwayland, Wine" \
  scripts/desktops.sh 'gnome/xwayland|wine/x11'

echo
echo "== Markhaul $version, released $(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M UTC')"
dpkg-parsechangelog -l packaging/debian/changelog -SChanges | sed '1,3d'
echo
for file in "$package" "$zip"; do
  printf '%10d bytes  %s\n' "$(stat -c %s "$file")" "${file#dist/}"
done
cat dist/SHA256SUMS
markhaul_stage_times
