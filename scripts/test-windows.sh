#!/usr/bin/env bash
set -euo pipefail
usage() {
  cat <<'TEXT'
The Windows stage of the tests: cross-builds Markhaul.exe and the test programs
(scripts/build-windows.sh, preset "windows"), checks that every executable imports only system
DLLs, and runs the tests under Wine (ctest --preset windows) in a Wine session of its own: an
X display, a private prefix in the build tree (wineprefix), one server and a held desktop.

  scripts/test-windows.sh
TEXT
}
cd "$(dirname "$0")/.."
source scripts/lib/args.sh
markhaul_args -- "$@"
source scripts/lib/build.sh
started=$SECONDS

scripts/build-windows.sh
tree=$(markhaul_tree windows)

echo "== DLL imports of the Windows executables"
shopt -s nullglob
exes=("$tree"/bin/*.exe)
((${#exes[@]})) || {
  echo "no executable in $tree/bin"
  exit 1
}
system_dll='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|shlwapi|ws2_32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
bad=0
for exe in "${exes[@]}"; do
  while read -r dll; do
    if ! grep -qiE "$system_dll" <<<"$dll"; then
      echo "$exe imports $dll, which is not a system DLL"
      bad=1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
((bad == 0)) || exit 1
echo "${#exes[@]} executables, system DLLs only"

echo "== tests under Wine"
# The window tests need an X display, and Wine the same one for the whole stage.
source scripts/lib/wine.sh
markhaul_wine_session "$tree/wineprefix" "$tree/bin/markhaul-hold-desktop.exe"
ctest --preset windows

echo "Windows stage took $((SECONDS - started)) s"
