#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Builds the Debian package and checks it as a user meets it: lintian, the manual page's source,
the files the package must hold, and Markhaul unpacked from it run on the sample data. The run
must give the build tree's files byte for byte and leave its list on the clipboard after it
has exited, served by the packaged keeper, which proves that the installed layout finds it.

  scripts/package-test.sh

The fixture tool and the build tree's Markhaul come from the tree of the preset "default"
(cmake --build --preset default), built there when missing. Without a display it starts a
private Xvfb. MARKHAUL_PACKAGE names a package built before, to check instead of building one.
TEXT
}

repo=$(cd "$(dirname "$0")/.." && pwd)
given_package=""
[ -z "${MARKHAUL_PACKAGE:-}" ] || given_package=$(realpath "$MARKHAUL_PACKAGE")

fail() {
  echo "package-test.sh: $*" >&2
  exit 1
}

cd "$repo"
source scripts/lib/args.sh
markhaul_args -- "$@"
source scripts/lib/display.sh
source scripts/lib/build.sh
source scripts/lib/keeper.sh
scripts/setup.sh lintian mandoc

scratch=$(mktemp -d "${TMPDIR:-/tmp}/markhaul-package.XXXXXX")
markhaul_at_exit rm -rf "$scratch"

if [ -n "$given_package" ]; then
  echo "$given_package" >"$scratch/package.log"
else
  scripts/package-deb.sh | tee "$scratch/package.log"
fi
package=$(tail -n 1 "$scratch/package.log")
[ -f "$package" ] || fail "package-deb.sh named no package"

echo "== lintian"
lintian --info --display-info --fail-on error,warning "$package"
echo "== mandoc -T lint"
mandoc -T lint -W style "$repo/docs/man/Markhaul.1"

root="$scratch/root"
dpkg-deb -x "$package" "$root"
for path in usr/bin/Markhaul usr/libexec/markhaul/markhaul-clipboard-keeper \
  usr/share/applications/markhaul.desktop usr/share/man/man1/Markhaul.1.gz \
  usr/share/doc/markhaul/copyright usr/share/doc/markhaul/changelog.gz; do
  [ -f "$root/$path" ] || fail "the package lacks /$path"
done
# The menu entry must start the packaged program and find its icon in every size shipped.
entry="$root/usr/share/applications/markhaul.desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry starts '$exec_name', which /usr/bin lacks"
for size in 16x16 32x32; do
  [ -f "$root/usr/share/icons/hicolor/$size/apps/$icon.png" ] || fail "no $size icon named '$icon'"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon named '$icon'"

build=$(markhaul_tree default)
echo "== building the fixture tool and the build tree's Markhaul in $build"
[ -f "$build/CMakeCache.txt" ] || markhaul_configure default >/dev/null
cmake --build --preset default --target markhaul-fixture Markhaul markhaul-clipboard-keeper >/dev/null
fixture=$build/bin/markhaul-fixture
tree_markhaul=$build/bin/Markhaul

markhaul_display_start
unset MARKHAUL_DECODE_SERVICE_BASE

run_sample() { # DIR MARKHAUL
  mkdir -p "$1"
  "$fixture" sample "$1/data"
  printf 'data\r\n' >"$1/Markhaul.ini"
  (cd "$1" && timeout 20 "$2") || fail "$2 exited with status $? on the sample"
}
# The packaged run comes second: its keeper takes the clipboard from the build tree's.
run_sample "$scratch/tree" "$tree_markhaul"
run_sample "$scratch/packaged" "$root/usr/bin/Markhaul"

keeper_pid=$(markhaul_keeper_pid "$root/usr/libexec/markhaul/markhaul-clipboard-keeper" "$DISPLAY")
[ -n "$keeper_pid" ] || fail "no packaged clipboard keeper runs after Markhaul has exited"
markhaul_at_exit kill "$keeper_pid"

cd "$scratch"
[ -s packaged/actuallist.txt ] || fail "the packaged Markhaul wrote no address list"
cmp tree/actuallist.txt packaged/actuallist.txt || fail "actuallist.txt differs from the build tree's"
# The journal sections differ only in their time stamps.
diff <(sed '/^Markhaul: /d' tree/processed.txt) <(sed '/^Markhaul: /d' packaged/processed.txt) ||
  fail "processed.txt differs from the build tree's"
timeout 10 xclip -o -selection clipboard >clipboard.txt || fail "nothing could be read from the clipboard"
cmp packaged/actuallist.txt clipboard.txt || fail "the clipboard does not hold the address list"
echo "== the packaged Markhaul ran on the sample; its keeper (pid $keeper_pid) holds the list"
