#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
Builds a Release tree and writes dist/markhaul_<version>_<arch>.deb: Markhaul, its clipboard
keeper, the desktop entry, the icons, the manual page, the copyright file and the changelog.

  scripts/package-deb.sh [-DNAME=VALUE...]

-D options go to CMake, e.g. -DMARKHAUL_DECODE_SERVICE_BASE=https://decoder.example.org for a
package that uses the provider's decoder. It configures the tree of the CMake preset "deb"
afresh and builds it (cmake --build --preset deb), without tests or benchmarks, and prints the
package's path as its last line. The version comes from packaging/debian/changelog and must
equal the project's in CMakeLists.txt. CCACHE_DISABLE=1 builds without the compiler cache.
TEXT
}
umask 022

repo=$(cd "$(dirname "$0")/.." && pwd)
meta="$repo/packaging/debian"
dist="$repo/dist"

cd "$repo"
source scripts/lib/args.sh
markhaul_args -D -- "$@"
source scripts/lib/build.sh
scripts/setup.sh dpkg-dev
build=$(markhaul_tree deb)
# Debian's hardening flags; -g is left out as the binaries are stripped anyway.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# One time stamp for the whole build, Qt's resource compiler (the icons' file times) and
# dpkg-deb (the archive members) among them.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(markhaul_release_date)

echo "== building a Release tree in $build"
# Configured afresh, so that no option of an earlier package lingers in the cache.
rm -f "$build/CMakeCache.txt"
markhaul_configure deb -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "${args[@]}" >/dev/null
cmake --build --preset deb

version=$(dpkg-parsechangelog -l "$meta/changelog" -SVersion)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
if [ "$version" != "$project_version" ]; then
  echo "package-deb.sh: packaging/debian/changelog is at $version, CMakeLists.txt at $project_version" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)

# dpkg-shlibdeps and dpkg-gencontrol expect a source tree with the package staged in debian/.
work="$build/package"
root="$work/debian/markhaul"
rm -rf "$work"
mkdir -p "$work/debian"
cp "$meta/control" "$meta/changelog" "$work/debian/"
DESTDIR="$root" cmake --install "$build" >/dev/null

# What dh_strip does for executables.
find "$root" -type f -perm -u+x -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} +
find "$root/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} +
doc="$root/usr/share/doc/markhaul"
install -d "$doc"
install -m 644 "$meta/copyright" "$doc/copyright"
gzip -9nc "$meta/changelog" >"$doc/changelog.gz"

install -d -m 755 "$root/DEBIAN"
(
  cd "$work"
  mapfile -t binaries < <(find debian/markhaul -type f -perm -u+x | sort)
  dpkg-shlibdeps "${binaries[@]/#/-e}"
  dpkg-gencontrol -Pdebian/markhaul
)
(cd "$root" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

# Every member gets the release's date: dpkg-deb only lowers later times, and cmake --install
# keeps the sources' times, so a checkout older than that date would leave its own.
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

mkdir -p "$dist"
package="$dist/markhaul_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "== wrote the package; its dependencies:"
dpkg-deb --field "$package" Depends
echo "$package"
